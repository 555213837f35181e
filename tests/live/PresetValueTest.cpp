// The preset field's text rules and the bit text the monitors show.
#include <gtest/gtest.h>
#include <optional>

#include "BitText.h"
#include "PresetValue.h"

namespace {

// The text may be decimal or hexadecimal with "$" or "0x" in either case, after leading spaces and
// with one sign. It must fit a signed 64-bit range, so 9223372036854775807 passes and
// 9223372036854775808 fails. Only the low 32 bits are sent: 4294967297 gives 1, and -$10 gives
// 0xFFFFFFF0. A tab, trailing or inner spaces, a fraction, or digits from other scripts give
// nullopt.
TEST(PresetValue, TextsAndTheLow32BitsSent) {
    struct Case {
        const char* text;
        std::optional<uint32_t> sent;
    };
    const Case cases[] = {
        {"0", 0u},
        {"115200", 115200u},
        {"   42", 42u},
        {"+42", 42u},
        {"-1", 0xFFFFFFFFu},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0u},
        {"4294967297", 1u},
        {"$FF", 0xFFu},
        {"$ff", 0xFFu},
        {"0x1A", 0x1Au},
        {"0X1a", 0x1Au},
        {"-$10", 0xFFFFFFF0u},
        {" +0x10", 0x10u},
        {"9223372036854775807", 0xFFFFFFFFu},
        {"-9223372036854775808", 0u},
        {"$7FFFFFFFFFFFFFFF", 0xFFFFFFFFu},
        {"-$8000000000000000", 0u},
        {"007", 7u},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"12 ", std::nullopt},
        {"abc", std::nullopt},
        {"1a", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"$G1", std::nullopt},
        {"0x1G", std::nullopt},
        {"1.5", std::nullopt},
        {"1 000", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"$-1", std::nullopt},
        {"\t1", std::nullopt},
        {"1\n", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"$8000000000000000", std::nullopt},
        {"0xFFFFFFFFFFFFFFFF", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"١٢", std::nullopt}, // digits of another script are no digits here
    };
    for (const auto& c : cases)
        EXPECT_EQ(dx::PresetValue(QString::fromUtf8(c.text)), c.sent) << '"' << c.text << '"';
}

// "1" only when that bit of the byte is set; positions 8 and above are outside a byte and give
// "0".
TEST(BitText, EachPositionOfAByte) {
    struct Case {
        uint8_t byte;
        unsigned position;
        const char* text;
    };
    const Case cases[] = {
        {0x01, 0, "1"}, {0x01, 1, "0"}, {0x0A, 1, "1"}, {0x0A, 2, "0"},  {0x0A, 3, "1"},
        {0x80, 7, "1"}, {0x7F, 7, "0"}, {0xFF, 8, "0"}, {0xFF, 31, "0"}, {0x00, 0, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dx::BitText(c.byte, c.position), QString(c.text))
            << "byte " << int(c.byte) << " bit " << c.position;
}

} // namespace
