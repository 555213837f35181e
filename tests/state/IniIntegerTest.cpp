// Whole numbers as the settings file and the edit fields spell them.
#include <gtest/gtest.h>

#include "IniInteger.h"

namespace {

// Only spaces may lead and nothing may trail. Negatives wrap to 32 bits: -1 gives 0xFFFFFFFF and
// -$10 gives 0xFFFFFFF0. Decimal stops at 2147483647, while hex reaches $FFFFFFFF.
TEST(IniInteger, ThirtyTwoBitSpellings) {
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    };
    const Case cases[] = {
        {"0", 0u},
        {"300", 300u},
        {"  42", 42u},
        {"+7", 7u},
        {"-1", 0xFFFFFFFFu},
        {"$1F", 0x1Fu},
        {"0x1f", 0x1Fu},
        {"0X10", 0x10u},
        {"-$10", 0xFFFFFFF0u},
        {"$FFFFFFFF", 0xFFFFFFFFu},
        {"2147483647", 0x7FFFFFFFu},
        {"-2147483648", 0x80000000u},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"abc", std::nullopt},
        {"12 ", std::nullopt},
        {"1 2", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"$G", std::nullopt},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"--1", std::nullopt},
        {"\t5", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dx::ParseInteger32(c.text), c.value) << '"' << c.text << '"';
}

// Unlike the 32-bit form, hex here is held to the signed range: $7FFFFFFFFFFFFFFF is accepted, but
// $8000000000000000 is rejected instead of wrapping.
TEST(IniInteger, SixtyFourBitRange) {
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    };
    const Case cases[] = {
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"$7FFFFFFFFFFFFFFF", INT64_MAX},
        {"$8000000000000000", std::nullopt},
        {"4294967296", 4294967296LL},
        {"-1", -1},
        {"  0x10", 16},
        {"", std::nullopt},
        {"12 ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dx::ParseInteger64(c.text), c.value) << '"' << c.text << '"';
}

} // namespace
