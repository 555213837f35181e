/*
 * Checks dx::ParseWholeNumber, which accepts only decimal digits with at most one leading sign and
 * optional blanks around them. Any other text, or a value beyond int64_t, gives no value. Also
 * checks dx::ParseWholeNumberIn, which additionally needs the value within inclusive bounds.
 */
#include <gtest/gtest.h>

#include "WholeNumber.h"

namespace {

struct Case {
    const char* text;
    std::optional<int64_t> value;
};

// Twenty nines exceed int64_t and give no value, while eighteen nines fit.
TEST(WholeNumber, AcceptsPlainDecimalWithBlanksAroundAndASign) {
    const Case cases[] = {
        {"0", 0},
        {"255", 255},
        {"007", 7},
        {" 30", 30},
        {"30 ", 30},
        {"\t30\t", 30},
        {"+30", 30},
        {"-30", -30},
        {"-0", 0},
        {"", {}},
        {"   ", {}},
        {"+", {}},
        {"-", {}},
        {"abc", {}},
        {"1 2", {}},
        {"+ 1", {}},
        {"--1", {}},
        {"0x10", {}},
        {"$10", {}},
        {"1e2", {}},
        {"3.0", {}},
        {"3,0", {}},
        {"12a", {}},
        {"\xEF\xBC\x97", {}},
        {"99999999999999999999", {}},
        {"999999999999999999", 999999999999999999},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dx::ParseWholeNumber(c.text), c.value) << '"' << c.text << '"';
}

// Both bounds, 1 and 255, count as inside. Text that is no number is outside too.
TEST(WholeNumber, RangeIsInclusive) {
    const struct {
        const char* text;
        bool inside;
    } cases[] = {{"0", false},   {"1", true},   {"255", true},
                 {"256", false}, {"-1", false}, {"x", false}};
    for (const auto& c : cases)
        EXPECT_EQ(dx::ParseWholeNumberIn(c.text, 1, 255).has_value(), c.inside) << c.text;
}

} // namespace
