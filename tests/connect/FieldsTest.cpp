// The connection fields as InitConnection reads them, and the identification result.
#include <gtest/gtest.h>

#include "ConnectionFields.h"
#include "Identification.h"

namespace dx {
namespace {

// The value keeps only its low eight bits: 300 − 256 = 44, 256 gives 0, and −1 gives 255. Text
// that is no whole decimal number gives 0, while a leading blank is still accepted.
TEST(ConnectionFields, AddressKeepsLowEightBitsAndIsZeroWhenNoNumber) {
    const struct {
        const char* text;
        uint8_t value;
    } cases[] = {{"5", 5},
                 {"300", 44},
                 {"256", 0},
                 {"-1", 255},
                 {"abc", 0},
                 {"", 0},
                 {"12x", 0},
                 // Decimal only: hexadecimal spellings are no number here.
                 {"0x10", 0},
                 {"$10", 0},
                 {" 7", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(ModuleAddressOfText(c.text), c.value) << c.text;
}

// Same truncation to sixteen bits: 70000 − 65536 = 4464, −1 gives 65535, and 65537 keeps 1. Text
// that is no number falls back to port 1.
TEST(ConnectionFields, ComPortKeepsLowSixteenBitsAndIsOneWhenNoNumber) {
    const struct {
        const char* text;
        uint16_t value;
    } cases[] = {{"3", 3},        {"abc", 1},    {"", 1},     {"65537", 1},
                 {"70000", 4464}, {"-1", 65535}, {"0x10", 1}, {"$10", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(ComPortOfText(c.text), c.value) << c.text;
}

// Three hex digits followed by any fourth character are accepted, in either case, and the fourth
// character is shown as "h". Any other length or digit falls back to 0x300. IsaBaseText writes
// upper-case hex padded to three digits, so 0x0F0 shows as "0F0h", while 0x1000 needs four digits.
TEST(ConnectionFields, IsaBaseNeedsFourCharactersWithThreeHexDigits) {
    const struct {
        const char* text;
        uint16_t value;
        const char* shown;
    } cases[] = {
        {"2a0h", 0x2A0, "2A0h"}, {"300h", 0x300, "300h"},  {"2A0x", 0x2A0, "2A0h"},
        {"2a0", 0x300, "300h"},  {"2a0hh", 0x300, "300h"}, {"xyzh", 0x300, "300h"},
        {"", 0x300, "300h"},     {"0F0h", 0x0F0, "0F0h"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsaBaseOfText(c.text), c.value) << c.text;
        EXPECT_EQ(IsaBaseText(IsaBaseOfText(c.text)), QString(c.shown)) << c.text;
    }
    EXPECT_EQ(IsaBaseText(0x1000), QString("1000h"));
}

// Both 0 and 65535 are accepted. Anything outside that range, negative, hexadecimal or not a
// number gives no value.
TEST(ConnectionFields, UdpValuesLieWithinZeroTo65535) {
    const struct {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {{"0", 0},    {"5000", 5000}, {"65535", 65535},    {"65536", {}}, {"-1", {}},
                 {"abc", {}}, {"", {}},       {"99999999999", {}}, {"0x10", {}},  {"$1388", {}}};
    for (const auto& c : cases)
        EXPECT_EQ(UdpValueOfText(c.text), c.value) << c.text;
}

// The first two replies are joined as they stand, then " v." and the third reply follow. So "12  "
// plus " v." gives three blanks before the "v".
TEST(Identification, NameJoinsTheThreeRepliesAroundVersionMark) {
    EXPECT_EQ(IdentificationName({'D', 'X', '-', '6'}, {'1', '2', ' ', ' '}, {'3', '.', '0', '0'}),
              "DX-612   v.3.00");
    // The characters are Windows-1250: 0xC8 is "Č".
    EXPECT_EQ(IdentificationName({0xC8, 'a', 'b', 'c'}, {'d', 'e', 'f', 'g'}, {'1', '.', '0', '2'}),
              "Čabcdefg v.1.02");
}

// The characters at positions 0, 2 and 3 form the number, and whatever stands at position 1 is
// skipped: "2,15" gives 215. A non-digit in any of those three positions gives 0.
TEST(Identification, FirmwareNumberSkipsTheSeparator) {
    const struct {
        TIdentChars version;
        uint16_t number;
    } cases[] = {
        {{'3', '.', '0', '0'}, 300}, {{'2', ',', '1', '5'}, 215}, {{'x', '.', 'y', 'z'}, 0},
        {{'$', '.', '1', '2'}, 0},   {{'0', '.', '0', '7'}, 7},   {{0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirmwareNumber(c.version), c.number);
}

} // namespace
} // namespace dx
