// The whole numbers the configuration dialogs' edit fields accept.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dx {

// A whole number written in plain decimal: optional blanks (spaces, tabs) around it,
// an optional "+" or "-" right before the digits, then one or more digits 0-9 and
// nothing else. Hexadecimal, exponents, separators and blanks inside are refused, so
// that what the field shows is the number that is written. Numbers too long for
// 64 bits are refused too (they lie outside every range the dialogs allow anyway).
std::optional<int64_t> ParseWholeNumber(std::string_view text);

// The number when it is a whole number from low to high inclusive, else nullopt.
std::optional<int64_t> ParseWholeNumberIn(std::string_view text, int64_t low, int64_t high);

} // namespace dx
