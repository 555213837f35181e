// The Windows-1250 codec, checked byte by byte against the C library's own converter.
#include <gtest/gtest.h>
#include <iconv.h>

#include "Cp1250.h"

namespace {

// The C library's reading of one Windows-1250 byte, or empty when it has none.
std::string IconvDecode(uint8_t byte) {
    // A fresh converter for each byte keeps one failed conversion from leaving state behind for
    // the next.
    iconv_t cd = iconv_open("UTF-8", "CP1250");
    // The marker is not empty, so a missing converter makes the comparison below fail instead of
    // passing every byte off as undefined.
    if (cd == reinterpret_cast<iconv_t>(-1)) return "(no iconv)";
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inp = in;
    char* outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    // A failed conversion means the C library has no character for this byte; the empty result
    // marks it as undefined.
    if (r == static_cast<size_t>(-1)) return {};
    // The decoded length is the buffer size minus what iconv left unused.
    return std::string(out, sizeof out - outLeft);
}

TEST(Cp1250, EveryByteDecodesAsTheCLibraryDoes) {
    for (int b = 0; b < 256; ++b) {
        const std::string expected = IconvDecode(static_cast<uint8_t>(b));
        const std::string ours = dx::Cp1250ToUtf8(std::string(1, static_cast<char>(b)));
        if (expected.empty()) {
            // Undefined bytes must decode to the fixed replacement sequence and are not expected
            // to round-trip.
            EXPECT_EQ(ours, "\xEF\xBF\xBD") << "undefined byte " << b;
        } else {
            EXPECT_EQ(ours, expected) << "byte " << b;
            // Every defined byte must also encode back to itself.
            EXPECT_EQ(dx::Utf8ToCp1250(ours), std::string(1, static_cast<char>(b))) << "byte " << b;
        }
    }
}

TEST(Cp1250, CzechTextsRoundTrip) {
    const char* texts[] = {"Připojení",
                           "Řadič EUART",
                           "Bázová adresa",
                           "Číslo portu",
                           "Rozhraní",
                           "Nastavení digitálních výstupů",
                           "Probíhá čtení konfigurace z modulu",
                           "ĚŠČŘŽÝÁÍÉŮÚŤĎŇ ěščřžýáíéůúťďň",
                           "chybná knihovna RMCOM738.DLL"};
    for (const char* t : texts) {
        const std::string bytes = dx::Utf8ToCp1250(t);
        EXPECT_EQ(dx::Cp1250ToUtf8(bytes), t);
    }
    // The literal is split so that the a after \xD8 is not read as part of the hex escape. Ř
    // becomes 0xD8 and č becomes 0xE8, so five characters give five bytes.
    EXPECT_EQ(dx::Utf8ToCp1250("Řadič"), "\xD8"
                                         "adi\xE8");
}

TEST(Cp1250, CharactersWithoutAByteAndBrokenUtf8BecomeQuestionMarks) {
    // A character with no byte gives one question mark each, as do both stray bytes FF and FE. A
    // whole overlong or surrogate sequence gives a single one, and the x after it survives.
    const std::pair<std::string, std::string> cases[] = {
        {"日本", "??"},          {"a\xC3", "a?"}, // cut-off sequence
        {"\xFF\xFE", "??"},                       // not UTF-8 at all
        {"\xE0\x80\x80x", "?x"},                  // overlong form
        {"\xED\xA0\x80", "?"},                    // surrogate
        {"€", "\x80"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(dx::Utf8ToCp1250(in), out) << in;
}

TEST(Cp1250, LowerCaseFoldsCzechCapitals) {
    const std::string upper = dx::Utf8ToCp1250("ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽQ");
    const std::string lower = dx::Utf8ToCp1250("áčďéěíňóřšťúůýžq");
    // Both strings must line up byte for byte. Q and q check that plain ASCII folds too.
    ASSERT_EQ(upper.size(), lower.size());
    for (size_t i = 0; i < upper.size(); ++i) {
        EXPECT_EQ(dx::Cp1250Lower(static_cast<uint8_t>(upper[i])), static_cast<uint8_t>(lower[i]))
            << i;
        // A letter already lower-case must come back unchanged.
        EXPECT_EQ(dx::Cp1250Lower(static_cast<uint8_t>(lower[i])), static_cast<uint8_t>(lower[i]))
            << i;
    }
}

} // namespace
