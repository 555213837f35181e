// Address lists as people write them, and the two lists the settings file keeps.
#include <gtest/gtest.h>

#include "AddressList.h"
#include "Cp1250.h"
#include "TempDir.h"

namespace {

using dx::ops::ParseAddressList;

// Each case pairs the typed text with the addresses expected, in ascending order and without
// duplicates, and with the shortest text written back. For example, " 1-4, 9 ,3" gives {1,2,3,4,9}
// and is written as "1-4,9", while "0-2,254-255" is written as "0-2,254,255", so a run of only two
// addresses is written as two single addresses.
TEST(AddressList, ReadsWhatPeopleWriteAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::vector<uint8_t> addresses; // empty: refused
        const char* shortest;
    };
    const Case cases[] = {
        {"5", {5}, "5"},        {" 1-4, 9 ,3", {1, 2, 3, 4, 9}, "1-4,9"},
        {"7,8", {7, 8}, "7,8"}, {"0-2,254-255", {0, 1, 2, 254, 255}, "0-2,254,255"},
        {"", {}, ""},           {"1,,2", {}, ""},
        {"1,", {}, ""},         {"5-3", {}, ""},
        {"256", {}, ""},        {"x", {}, ""},
        {"-3", {}, ""},         {"1-", {}, ""},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto parsed = ParseAddressList(c.text, why);
        if (c.addresses.empty()) {
            EXPECT_FALSE(parsed) << c.text;
            // A refusal must come with a reason in why, not just an empty result.
            EXPECT_FALSE(why.empty()) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text << ": " << why;
        EXPECT_EQ(*parsed, c.addresses) << c.text;
        EXPECT_EQ(dx::ops::AddressListText(*parsed), c.shortest) << c.text;
    }
}

// The lists live in a section of their own: every other line stays as it was, and each
// list keeps to its key.
TEST(AddressList, TheSettingsFileKeepsBothListsAndEverythingElse) {
    dxtest::TempDir dir;
    const auto file = dir / "W_dx610.ini";
    const std::string before = "[Připojení]\r\nRozhraní=DX-1738\r\nAdresa=5\r\n";
    dxtest::WriteFile(file, dx::Utf8ToCp1250(before));
    // A false result means the save went through; both lists are written into the same file, one
    // after the other.
    ASSERT_FALSE(dx::ops::SaveLineList(file, dx::ops::LineList::LastScan, {1, 2, 3, 7}));
    ASSERT_FALSE(dx::ops::SaveLineList(file, dx::ops::LineList::Overview, {4, 9}));
    EXPECT_EQ(dx::ops::LoadLineList(file, dx::ops::LineList::LastScan),
              (std::vector<uint8_t>{1, 2, 3, 7}));
    EXPECT_EQ(dx::ops::LoadLineList(file, dx::ops::LineList::Overview),
              (std::vector<uint8_t>{4, 9}));
    const std::string after = dxtest::ReadFile(file);
    // rfind at position 0 checks that the file still begins with the original Windows-1250 bytes,
    // so the lists were added after them and no earlier line was rewritten.
    EXPECT_EQ(after.rfind(dx::Utf8ToCp1250(before), 0), 0u) << after;
    // The scan list {1,2,3,7} is stored in its shortest form, which shows the saved text is the
    // one AddressListText produces.
    EXPECT_NE(after.find("=1-3,7"), std::string::npos) << after;
    // A settings file that does not exist loads as an empty list rather than as an error.
    EXPECT_TRUE(dx::ops::LoadLineList(dir / "missing.ini", dx::ops::LineList::Overview).empty());
}

} // namespace
