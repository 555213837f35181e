// The number parser of the settings file and the counters' preset field, against a
// reference built on the C library's strtoull.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "IniInteger.h"

namespace {

// Blanks, sign, "$" or "0x", digits of that base and nothing else; signed 64 bits.
std::optional<int64_t> Reference(std::string s) {
    size_t i = s.find_first_not_of(' ');
    if (i == std::string::npos) return std::nullopt;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
    int base = 10;
    if (s.compare(i, 1, "$") == 0) {
        base = 16;
        i += 1;
    } else if (s.size() > i + 1 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    const std::string digits = s.substr(i);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (base == 10 ? !std::isdigit(static_cast<unsigned char>(c))
                       : !std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    errno = 0;
    const unsigned long long m = std::strtoull(digits.c_str(), nullptr, base);
    if (errno == ERANGE) return std::nullopt;
    if (negative ? m > 0x8000000000000000ull : m > 0x7FFFFFFFFFFFFFFFull) return std::nullopt;
    return negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) return 0;
    if (dx::ParseInteger64(text) != Reference(text)) std::abort();
    const auto v32 = dx::ParseInteger32(text);
    const auto v64 = dx::ParseInteger64(text);
    // A 32-bit reading, when there is one, is the 64-bit reading's low bits.
    if (v32 && (!v64 || static_cast<uint32_t>(*v64) != *v32)) std::abort();
    return 0;
}
