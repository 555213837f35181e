/*
 * Parses integers in one pass. Split strips leading spaces, then reads a sign, an optional "$" or
 * "0x" prefix and digits into an unsigned 64-bit magnitude. The public functions then check that
 * magnitude against the range of their width and apply the sign.
 */
#include "IniInteger.h"

#include <limits>

namespace dx {
namespace {

struct Parsed {
    bool negative;
    bool hex;
    uint64_t magnitude;
};

// Sign, base and magnitude; nullopt when the text is no number or the magnitude does
// not fit 64 bits.
std::optional<Parsed> Split(std::string_view s, bool hexAllowed = true) {
    // Only spaces are skipped, not tabs, and any trailing blank makes the text fail.
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    Parsed p{false, false, 0};
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        p.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Without hexadecimal, "$" and "x" are simply not digits.
    if (hexAllowed && !s.empty() && s.front() == '$') {
        p.hex = true;
        s.remove_prefix(1);
    } else if (hexAllowed && s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        p.hex = true;
        s.remove_prefix(2);
    }
    // A sign or prefix with no digits after it, such as "-" or "0x", is no number.
    if (s.empty()) return std::nullopt;
    const unsigned base = p.hex ? 16 : 10;
    for (char c : s) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (p.hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (p.hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        // Refuses a digit when magnitude*base+digit would pass 2^64-1. The test comes before the
        // multiplication, so nothing wraps.
        if (p.magnitude > (std::numeric_limits<uint64_t>::max() - digit) / base)
            return std::nullopt;
        p.magnitude = p.magnitude * base + digit;
    }
    return p;
}

} // namespace

std::optional<int64_t> ParseInteger64(std::string_view text) {
    const auto p = Split(text);
    if (!p) return std::nullopt;
    constexpr uint64_t kMaxPositive = std::numeric_limits<int64_t>::max();
    if (p->negative) {
        // The negative side reaches one further: "-9223372036854775808" has magnitude 2^63 and
        // becomes INT64_MIN through 0 - magnitude.
        if (p->magnitude > kMaxPositive + 1) return std::nullopt;
        return static_cast<int64_t>(0 - p->magnitude);
    }
    if (p->magnitude > kMaxPositive) return std::nullopt;
    return static_cast<int64_t>(p->magnitude);
}

namespace {

std::optional<uint32_t> Pattern32(const std::optional<Parsed>& p) {
    if (!p) return std::nullopt;
    // Hexadecimal may use all 32 bits, decimal only the signed range. "$FFFFFFFF" gives
    // 0xFFFFFFFF, and "-$1" gives 0xFFFFFFFF. "-2147483648" has magnitude 0x80000000, exactly the
    // limit, and gives 0x80000000. "4294967295" is refused.
    const uint64_t limit = p->hex ? 0xFFFFFFFFull : (p->negative ? 0x80000000ull : 0x7FFFFFFFull);
    if (p->magnitude > limit) return std::nullopt;
    const auto pattern = static_cast<uint32_t>(p->magnitude);
    return p->negative ? 0u - pattern : pattern;
}

} // namespace

std::optional<uint32_t> ParseInteger32(std::string_view text) {
    return Pattern32(Split(text));
}

std::optional<uint32_t> ParseDecimal32(std::string_view text) {
    return Pattern32(Split(text, false));
}

} // namespace dx
