/*
 * Parses plain decimal text into a 64-bit number. The text's blanks at both ends are trimmed and
 * one sign is taken, and the text is refused if it is empty or longer than 18 digits. The digits
 * are then accumulated; the range variant adds a bounds check on top.
 */
#include "WholeNumber.h"

namespace dx {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<int64_t> ParseWholeNumber(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // 18 digits always fit a signed 64-bit number.
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Negating is always in range, because value is at most 999999999999999999. Example: " -42 "
    // trims to "-42", the sign is taken, "42" gives 42, and the result is -42.
    return negative ? -value : value;
}

std::optional<int64_t> ParseWholeNumberIn(std::string_view text, int64_t low, int64_t high) {
    const auto value = ParseWholeNumber(text);
    if (!value || *value < low || *value > high) return std::nullopt;
    return value;
}

} // namespace dx
