// The language the programs speak: Czech (the source language) or English. Chosen once
// at start from --lang or the locale, and asked by every layer that shows text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dx {

enum class Language { Czech, English };

// The language a locale asks for, from the values of LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG (null or empty for unset). The locale is the first set of LC_ALL, LC_MESSAGES and
// LANG; C, POSIX (with any codeset) or none is Czech, and LANGUAGE is not looked at then,
// as GNU gettext does. Otherwise the first entry of LANGUAGE, else the locale, names the
// language: Czech for cs and sk, English for every other.
Language LanguageOfLocale(const char* language, const char* lcAll, const char* lcMessages,
                          const char* lang);

// LanguageOfLocale of this process's environment.
Language LanguageOfEnvironment();

// "cs" or "en" (the values of --lang); nothing for any other.
std::optional<Language> ParseLanguageName(std::string_view name);

// What --lang NAME or --lang=NAME among the arguments (after the program's name) asks
// for: nothing when the option is not there. A value other than cs and en is left to
// the program's own parser to refuse; here it counts as not given. Arguments after "--"
// are not options.
std::optional<Language> LanguageOfArguments(const std::vector<std::string>& args);

// The program's language: --lang when given, else the locale's.
Language ChooseLanguage(const std::vector<std::string>& args);

// The language every layer shows its texts in; Czech until set.
Language ProgramLanguage();
void SetProgramLanguage(Language language);

inline bool InEnglish() {
    return ProgramLanguage() == Language::English;
}

} // namespace dx
