#include "SafeText.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include "Utf8.h"

namespace dx::cli {
namespace {

// The length of the well-formed UTF-8 sequence at the start, 0 when it is not one; a
// C1 control counts as none, so that it is escaped like a stray byte.
size_t Utf8Length(std::string_view s) {
    uint32_t cp = 0;
    const size_t n = Utf8SequenceLength(s, &cp);
    return cp >= 0x80 && cp <= 0x9F ? 0 : n;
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
