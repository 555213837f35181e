/*
 * Checks one UTF-8 sequence: the lead byte fixes the length and its payload bits, each
 * continuation byte adds six bits, and the code point is then tested against the forms the
 * encoding forbids.
 */
#include "Utf8.h"

namespace dx {

size_t Utf8SequenceLength(std::string_view s, uint32_t* codePoint) {
    if (s.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    size_t n = 0;
    uint32_t cp = 0;
    if (b0 < 0x80) {
        n = 1;
        cp = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        // C0 and C1 could only begin overlong two-byte forms, so valid leads start at C2.
        n = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3F);
    }
    // Overlong three- and four-byte forms, and what is no character at all.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    if (codePoint) *codePoint = cp;
    return n;
}

} // namespace dx
