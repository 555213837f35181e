#include "SafeText.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

namespace dx::cli {
namespace {

// The length of the well-formed UTF-8 sequence at the start, 0 when it is not one.
size_t Utf8Length(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return 1;
    size_t n = 0;
    uint32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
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
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    if (cp >= 0x80 && cp <= 0x9F) return 0; // C1 controls: escaped like bytes
    return n;
}

std::string Hex(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", c);
    return text;
}

bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8Length(s.substr(i));
        if (n == 0) return false;
        i += n;
    }
    return true;
}

} // namespace

std::string JsonLine(const nlohmann::ordered_json& doc) {
    return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string Printable(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = Utf8Length(text.substr(i));
        if (c == '\n' && keepLineBreaks) {
            out += '\n';
            ++i;
        } else if (n == 0 || c < 0x20 || c == 0x7F) {
            out += Hex(c);
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string LocaleToUtf8(std::string_view text) {
    if (ValidUtf8(text)) return std::string(text);
    // The program runs in the C locale otherwise; the user's encoding is asked for here.
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_CTYPE, "");
    const std::string codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, saved.c_str());
    std::string out;
    if (strcasecmp(codeset.c_str(), "UTF-8") != 0 && strcasecmp(codeset.c_str(), "utf8") != 0) {
        iconv_t cd = iconv_open("UTF-8", codeset.c_str());
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            std::string in(text);
            char* src = in.data();
            size_t left = in.size();
            std::string buffer(in.size() * 4 + 16, '\0');
            char* dst = buffer.data();
            size_t room = buffer.size();
            const size_t r = iconv(cd, &src, &left, &dst, &room);
            iconv_close(cd);
            if (r != static_cast<size_t>(-1) && left == 0) {
                buffer.resize(buffer.size() - room);
                if (ValidUtf8(buffer)) return buffer;
            }
        }
    }
    // No encoding describes it: what is UTF-8 stays, each other byte becomes U+FFFD.
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8Length(text.substr(i));
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

} // namespace dx::cli
