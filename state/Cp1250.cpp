/*
 * Converts between Windows-1250 bytes and Unicode. Bytes below 0x80 map to themselves, and the
 * upper half goes through the kHigh table in both directions. The local helpers build or read
 * UTF-8 around that mapping. Cp1250Lower derives its case table once, from Cp1250Decode,
 * LowerCodePoint and Cp1250Encode, so the lower-casing follows the same table as the conversions.
 */
#include "Cp1250.h"

#include <array>

namespace dx {
namespace {

// Code points of bytes 0x80 to 0xFF; 0 marks a byte the code page leaves undefined.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, // 80
    0,      0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, // F8
};

// Writes one to three bytes. Its only caller passes a table value, a byte below 0x80 or U+FFFD,
// all under U+10000, so no four-byte form is needed. Example: U+0160 gives 0xC0|5 = 0xC5, then
// 0x80|0x20 = 0xA0.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads one UTF-8 sequence at pos; nullopt for a malformed one, after which pos has
// moved past at least one byte so that decoding always makes progress.
std::optional<char32_t> NextUtf8(std::string_view s, size_t& pos) {
    // The caller must keep pos below s.size(). The lead is consumed before any check, so a stray
    // continuation byte, or any byte from 0xF8 up, costs exactly one position.
    const auto lead = static_cast<uint8_t>(s[pos++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return std::nullopt;
    }
    for (int i = 0; i < extra; ++i) {
        // A missing or wrong continuation byte is left unread, so the next call starts a new
        // sequence at it: E2 41 gives nullopt, then 'A'.
        if (pos >= s.size() || (static_cast<uint8_t>(s[pos]) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (static_cast<uint8_t>(s[pos++]) & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // kMin refuses overlong forms: C0 80 builds 0, which is below kMin[1] = 0x80. Surrogate halves
    // and values past U+10FFFF are refused too.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return cp;
}

char32_t LowerCodePoint(char32_t cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + 0x20;
    // The Latin-1 capitals U+00C0 to U+00DE, without U+00D7 the multiplication sign, sit 0x20
    // below their small forms.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
    // Latin Extended-A pairs capital and small letters as neighbours; which of the two
    // is the capital flips at U+0138 and again at U+0178.
    if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) return cp | 1;
    // In the first pair of ranges the capital is even, so setting bit 0 lowers it (U+0100 to
    // U+0101) and leaves a small letter as it is. In these two ranges the capital is odd, so
    // U+0139 becomes U+013A and U+013A stays.
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) return (cp & 1) ? cp + 1 : cp;
    return cp;
}

} // namespace

std::optional<char32_t> Cp1250Decode(uint8_t byte) {
    if (byte < 0x80) return byte;
    // A 0 entry marks an undefined byte.
    const char16_t cp = kHigh[byte - 0x80];
    if (cp == 0) return std::nullopt;
    return cp;
}

std::optional<uint8_t> Cp1250Encode(char32_t ch) {
    if (ch < 0x80) return static_cast<uint8_t>(ch);
    // Scans all 128 entries, and the first match gives the byte: a match at index 0x0A gives 0x8A.
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] != 0 && kHigh[i] == ch) return static_cast<uint8_t>(0x80 + i);
    return std::nullopt;
}

std::string Cp1250ToUtf8(std::string_view bytes) {
    std::string out;
    // The reservation is only a hint. ASCII fits it, but each upper byte takes two or three UTF-8
    // bytes, and the string grows past it when needed.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes)
        AppendUtf8(out, Cp1250Decode(static_cast<uint8_t>(c)).value_or(0xFFFD));
    return out;
}

std::string Utf8ToCp1250(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const auto cp = NextUtf8(utf8, pos);
        // Each sequence yields exactly one byte. A malformed sequence and a character outside the
        // code page both end as '?'.
        const auto byte = cp ? Cp1250Encode(*cp) : std::nullopt;
        out += static_cast<char>(byte.value_or('?'));
    }
    return out;
}

uint8_t Cp1250Lower(uint8_t byte) {
    // Built on the first call, once, by function-local static initialisation. An undefined byte,
    // or one whose lower form has no Windows-1250 byte, maps to itself. Example: 0x41 'A' maps to
    // 0x61.
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            t[b] = static_cast<uint8_t>(b);
            if (auto cp = Cp1250Decode(static_cast<uint8_t>(b)))
                if (auto lower = Cp1250Encode(LowerCodePoint(*cp))) t[b] = *lower;
        }
        return t;
    }();
    return table[byte];
}

} // namespace dx
