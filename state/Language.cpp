/*
 * Picks the program's language, Czech or English. A --lang argument wins, otherwise the locale
 * variables decide, and Czech is the fallback. The result is kept in one atomic that
 * ProgramLanguage and SetProgramLanguage read and write.
 */
#include "Language.h"

#include <atomic>
#include <cstdlib>

namespace dx {
namespace {

// Relaxed order is enough, because only this value is shared and no other data is published with
// it.
std::atomic<Language> programLanguage{Language::Czech};

bool Set(const char* value) {
    return value && *value;
}

// "cs_CZ.UTF-8@euro" to "cs".
std::string_view LanguagePart(std::string_view locale) {
    // With no separator, npos keeps the whole name.
    return locale.substr(0, locale.find_first_of("_.@"));
}

Language OfName(std::string_view locale) {
    const std::string_view part = LanguagePart(locale);
    // "sk" also counts as Czech, and every other language part gives English.
    return part == "cs" || part == "sk" ? Language::Czech : Language::English;
}

} // namespace

Language LanguageOfLocale(const char* language, const char* lcAll, const char* lcMessages,
                          const char* lang) {
    // Takes the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty; an empty string
    // counts as unset.
    const char* locale = Set(lcAll)        ? lcAll
                         : Set(lcMessages) ? lcMessages
                         : Set(lang)       ? lang
                                           : nullptr;
    if (!locale) return Language::Czech;
    const std::string_view name = LanguagePart(locale);
    // The C and POSIX locales give Czech even when LANGUAGE is set.
    if (name == "C" || name == "POSIX") return Language::Czech;
    if (Set(language)) {
        const std::string_view list = language;
        const std::string_view first = list.substr(0, list.find(':'));
        // Only the first entry of LANGUAGE counts: "en:cs" together with LANG=cs_CZ.UTF-8 gives
        // English.
        if (!first.empty()) return OfName(first);
    }
    return OfName(locale);
}

Language LanguageOfEnvironment() {
    return LanguageOfLocale(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                            std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::optional<Language> ParseLanguageName(std::string_view name) {
    if (name == "cs") return Language::Czech;
    if (name == "en") return Language::English;
    return std::nullopt;
}

std::optional<Language> LanguageOfArguments(const std::vector<std::string>& args) {
    std::optional<Language> chosen;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--") break;
        // A later --lang overrides an earlier one. An unknown name resets the choice to none, so
        // the environment then decides. A "--lang" with no argument after it is ignored.
        if (a == "--lang" && i + 1 < args.size())
            chosen = ParseLanguageName(args[++i]);
        else if (a.starts_with("--lang="))
            chosen = ParseLanguageName(a.substr(7));
    }
    return chosen;
}

Language ChooseLanguage(const std::vector<std::string>& args) {
    return LanguageOfArguments(args).value_or(LanguageOfEnvironment());
}

Language ProgramLanguage() {
    return programLanguage.load(std::memory_order_relaxed);
}

void SetProgramLanguage(Language language) {
    programLanguage.store(language, std::memory_order_relaxed);
}

} // namespace dx
