// Integers as the settings file and the program's edit fields write them: optional
// blanks in front, an optional sign, then decimal digits, or hexadecimal digits after
// "$" or "0x". Nothing may follow.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dx {

// A whole number within the signed 64-bit range, or nullopt.
std::optional<int64_t> ParseInteger64(std::string_view text);

// As above, within the 32-bit range: decimal -2147483648 to 2147483647, hexadecimal
// up to FFFFFFFF (which, as on Windows, stands for -1). The result is the 32-bit
// pattern, so callers keep its low bits.
std::optional<uint32_t> ParseInteger32(std::string_view text);

// As ParseInteger32, but decimal only: the program's edit fields take no "$" or "0x".
std::optional<uint32_t> ParseDecimal32(std::string_view text);

} // namespace dx
