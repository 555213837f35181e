// Every message about a file that could not be used gives its reason in Czech words,
// from one table: no system text in English inside a Czech sentence.
#include <gtest/gtest.h>

#include <cerrno>

#include "AtomicFile.h"
#include "ConfigFile.h"
#include "SystemErrorText.h"
#include "TempDir.h"

namespace {

TEST(CzechReasons, OneTableForEverySystemError) {
    const struct {
        std::error_code error;
        const char* reason;
    } cases[] = {
        {std::make_error_code(std::errc::file_too_large), "soubor je příliš velký"},
        {std::make_error_code(std::errc::no_space_on_device), "disk je plný"},
        {std::error_code(ENOSPC, std::system_category()), "disk je plný"},
        {std::error_code(EDQUOT, std::system_category()), "byla překročena disková kvóta"},
        {std::make_error_code(std::errc::file_exists), "soubor tohoto jména už existuje"},
        {std::make_error_code(std::errc::too_many_files_open),
         "program má otevřeno příliš mnoho souborů"},
        {std::make_error_code(std::errc::cross_device_link), "cíl leží na jiném disku"},
        // The program's own refusals keep their own words.
        {dx::make_error_code(dx::FileRefusal::NotRegularFile), "nejde o obyčejný soubor"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dx::SystemErrorText(c.error), c.reason) << c.error.message();
    // Only an error no file meets comes in the system's own words.
    const auto other = std::make_error_code(std::errc::connection_reset);
    EXPECT_EQ(dx::SystemErrorText(other), other.message());
}

TEST(CzechReasons, AConfigurationFileTooBigToReadSaysSoInCzech) {
    dxtest::TempDir dir;
    const auto file = dir / "velky.dxcfg";
    dxtest::WriteFile(file, std::string(dx::kMaxSettingsFileSize + 1, '#'));
    const auto parse = dx::ops::LoadConfigFile(file);
    ASSERT_FALSE(parse.error.message.empty());
    EXPECT_NE(parse.error.message.find("nelze přečíst: soubor je příliš velký."), std::string::npos)
        << parse.error.message;
}

} // namespace
