// The language from the locale and from --lang, and the texts of the Qt-free layers.
#include <cstring>
#include <gtest/gtest.h>

#include "Language.h"
#include "Tr.h"

namespace {

using dx::Language;

// Each case passes LANGUAGE, LC_ALL, LC_MESSAGES and LANG in that order, with nullptr for an unset
// variable and "" for one set empty. An empty LC_ALL is passed over like an unset one: LC_ALL "",
// LC_MESSAGES en_GB.UTF-8 and LANG cs_CZ.UTF-8 give English.
TEST(Language, TheLocaleChoosesCzechForCzechSlovakAndCAndEnglishForTheRest) {
    struct Case {
        const char *language, *lcAll, *lcMessages, *lang;
        Language expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, Language::Czech},
        {"", "", "", "", Language::Czech},
        {nullptr, nullptr, nullptr, "C", Language::Czech},
        {nullptr, nullptr, nullptr, "C.UTF-8", Language::Czech},
        {nullptr, nullptr, nullptr, "POSIX", Language::Czech},
        {nullptr, nullptr, nullptr, "cs_CZ.UTF-8", Language::Czech},
        {nullptr, nullptr, nullptr, "sk_SK.UTF-8", Language::Czech},
        {nullptr, nullptr, nullptr, "cs", Language::Czech},
        {nullptr, nullptr, nullptr, "en_US.UTF-8", Language::English},
        {nullptr, nullptr, nullptr, "de_DE@euro", Language::English},
        // LC_ALL over LC_MESSAGES over LANG.
        {nullptr, "en_GB.UTF-8", "cs_CZ.UTF-8", "cs_CZ.UTF-8", Language::English},
        {nullptr, "C", "en_GB.UTF-8", "en_GB.UTF-8", Language::Czech},
        {nullptr, "", "en_GB.UTF-8", "cs_CZ.UTF-8", Language::English},
        {nullptr, nullptr, "cs_CZ.UTF-8", "en_US.UTF-8", Language::Czech},
        // LANGUAGE, first entry first, but never under the C locale.
        {"en:cs", nullptr, nullptr, "cs_CZ.UTF-8", Language::English},
        {"sk:en", nullptr, nullptr, "en_US.UTF-8", Language::Czech},
        {"en", nullptr, nullptr, "C.UTF-8", Language::Czech},
        {"en", nullptr, nullptr, nullptr, Language::Czech},
    };
    for (const Case& c : cases) {
        // A failure prints each variable quoted or as "unset", so an empty value and a missing one
        // can be told apart.
        const auto show = [](const char* v) { return v ? std::string("'") + v + "'" : "unset"; };
        EXPECT_EQ(dx::LanguageOfLocale(c.language, c.lcAll, c.lcMessages, c.lang), c.expected)
            << "LANGUAGE " << show(c.language) << " LC_ALL " << show(c.lcAll) << " LC_MESSAGES "
            << show(c.lcMessages) << " LANG " << show(c.lang);
    }
}

// Both "--lang en" and "--lang=en" count, and the last one wins. An unknown name or a missing
// value gives nullopt, and so does anything after "--". ParseLanguageName matches lower case only.
TEST(Language, LangOptionOverridesAndOnlyCsAndEnCount) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(dx::LanguageOfArguments({}), std::nullopt);
    EXPECT_EQ(dx::LanguageOfArguments(Args{"--lang", "en"}), Language::English);
    EXPECT_EQ(dx::LanguageOfArguments(Args{"identify", "--lang=cs"}), Language::Czech);
    EXPECT_EQ(dx::LanguageOfArguments(Args{"--lang=en", "--lang", "cs"}), Language::Czech);
    EXPECT_EQ(dx::LanguageOfArguments(Args{"--lang", "de"}), std::nullopt);
    EXPECT_EQ(dx::LanguageOfArguments(Args{"--lang"}), std::nullopt);
    EXPECT_EQ(dx::LanguageOfArguments(Args{"--", "--lang", "en"}), std::nullopt);
    EXPECT_EQ(dx::ParseLanguageName("en"), Language::English);
    EXPECT_EQ(dx::ParseLanguageName("EN"), std::nullopt);
}

// Tr translates only while the language is English, and only for a known source in its own
// context. An untranslated source, or a known one under another context, comes back as given. The
// language is program-wide state, so it is set back to Czech before the table checks and for the
// tests that follow.
TEST(Language, QtFreeTextsComeFromTheTsFileInEnglishOnly) {
    dx::SetProgramLanguage(Language::Czech);
    EXPECT_STREQ(dx::Tr("dx", "žádná"), "žádná");
    dx::SetProgramLanguage(Language::English);
    EXPECT_STREQ(dx::Tr("dx", "žádná"), "none");
    EXPECT_STREQ(dx::Tr("dx", "text nikde nepřeložený"), "text nikde nepřeložený");
    EXPECT_STREQ(dx::Tr("jiný kontext", "žádná"), "žádná");
    dx::SetProgramLanguage(Language::Czech);
    // The table is sorted for its binary search.
    const dx::TrTable table = dx::EnglishTexts();
    // An empty or tiny table would pass the ordering loop below with nothing checked.
    ASSERT_GT(table.count, 100u);
    for (size_t i = 1; i < table.count; ++i) {
        const auto& a = table.entries[i - 1];
        const auto& b = table.entries[i];
        // Neighbours must be strictly ordered by context, then by source, both compared with
        // strcmp. A duplicate pair fails as well.
        const int c = std::strcmp(a.context, b.context);
        EXPECT_TRUE(c < 0 || (c == 0 && std::strcmp(a.source, b.source) < 0)) << b.source;
    }
}

// %n takes the n-th value, counting from 1. A lone percent sign, or a placeholder with no value
// (%3 with one value), stays as written.
TEST(Language, FillPutsTheValuesWhereThePatternSays) {
    EXPECT_EQ(dx::Fill("%2 of %1", {"a", "b"}), "b of a");
    EXPECT_EQ(dx::Fill("100 % %1 %3", {"x"}), "100 % x %3");
}

} // namespace
