// Status codes to texts, and texts through the one-character-per-word buffers.
#include "FakeFixture.h"

namespace {

using dx::TWordBuffer;

// Codes 100 to 106 and 110 to 116 are 100 or 110 plus the kind index, each naming that kind's
// library. Codes 107 to 109, 117 and anything else give the unknown-code text, and 120 gives the
// reply-length text. Kinds 0, 5 and 9 all give the same text, so the kind plays no part for these
// codes.
TEST_F(FakeDriverTest, TheLayersOwnCodesHaveTheirTextsWhateverTheKind) {
    const std::pair<uint32_t, const char*> cases[] = {
        {100, "chyba inicializace knihovny RCOM738.DLL"},
        {101, "chyba inicializace knihovny RPCI738.DLL"},
        {102, "chyba inicializace knihovny RPCI1738.DLL"},
        {103, "chyba inicializace knihovny RUSB1738.DLL"},
        {104, "chyba inicializace knihovny RDX1738.DLL"},
        {105, "chyba inicializace knihovny RMCOM738.DLL"},
        {106, "chyba inicializace knihovny RPCI1739U.DLL"},
        {110, "chybná knihovna RCOM738.DLL"},
        {111, "chybná knihovna RPCI738.DLL"},
        {112, "chybná knihovna RPCI1738.DLL"},
        {113, "chybná knihovna RUSB1738.DLL"},
        {114, "chybná knihovna RDX1738.DLL"},
        {115, "chybná knihovna RMCOM738.DLL"},
        {116, "chybná knihovna RPCI1739U.DLL"},
        {107, "neznámý chybový kód"},
        {108, "neznámý chybový kód"},
        {109, "neznámý chybový kód"},
        {117, "neznámý chybový kód"},
        {200, "neznámý chybový kód"},
        {0xFFFFFFFF, "neznámý chybový kód"},
        {120, "chybná délka odpovědi modulu"},
    };
    for (const auto& [code, text] : cases)
        for (unsigned kind : {0u, 5u, 9u})
            EXPECT_EQ(dx::StatusMessage(kind, code), text) << code;
}

TEST_F(FakeDriverTest, DriverCodesAreTheDriversToTell) {
    TWordBuffer buffer;
    buffer.fill(0x41);
    // With no driver bound, StatusText writes nothing, and code 0 turns into an empty message.
    dx::StatusText(dx::ikSerial, 10, buffer); // nothing bound: the buffer stays as it was
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint32_t w) { return w == 0x41; }));
    EXPECT_EQ(dx::StatusMessage(dx::ikSerial, 0), "");

    uint32_t handle = 0;
    ASSERT_EQ(dx::BindDriver(dx::ikSerial, handle, {}), 0u);
    fake::SetErrorText(24, "modul neodpovídá");
    // Once a driver is bound, code 0 and the driver's own codes are answered by the library.
    EXPECT_EQ(dx::StatusMessage(dx::ikSerial, 0), "V pořádku");
    EXPECT_EQ(dx::StatusMessage(dx::ikSerial, 24), "modul neodpovídá");
    // Kind 9 is outside the seven, so no library is asked and word 0 keeps its 0x41.
    dx::StatusText(9, 24, buffer); // a kind outside the seven asks nobody
    EXPECT_EQ(buffer[0], 0x41u);
    dx::ReleaseDriver(dx::ikSerial, handle);
}

// TextToBuffer zeroes word 0 and writes one character per word from word 1 up to word 99. A
// 120-character text therefore keeps 99 characters, and words from 100 on are left alone.
// BufferToText reads from word 1 when word 0 is zero and from word 0 otherwise, as the two "abc"
// buffers show.
TEST(WordBuffer, TextsGoInFromWordOneAndComeBackFromEitherStart) {
    TWordBuffer b;
    b.fill(7);
    const std::string long120(120, 'x');
    dx::TextToBuffer(long120, b);
    EXPECT_EQ(b[0], 0u);
    EXPECT_EQ(b[99], 'x');
    EXPECT_EQ(b[100], 7u); // words from 100 on are not touched
    EXPECT_EQ(dx::BufferToText(b), std::string(99, 'x'));

    TWordBuffer abc{};
    abc[1] = 'a', abc[2] = 'b', abc[3] = 'c';
    EXPECT_EQ(dx::BufferToText(abc), "abc");
    abc = {};
    abc[0] = 'a', abc[1] = 'b', abc[2] = 'c';
    EXPECT_EQ(dx::BufferToText(abc), "abc");

    // Only the low 8 bits of a word are the character; at most 100 words are read.
    TWordBuffer full;
    // Each word is 0x17A, and only its low byte 'z' counts. With no zero word, reading stops at
    // 100 words.
    full.fill(0x100 | 'z');
    EXPECT_EQ(dx::BufferToText(full), std::string(100, 'z'));

    TWordBuffer czech{};
    dx::TextToBuffer("Řadič EUART", czech);
    // The non-ASCII letter takes a single word, not several UTF-8 bytes, and comes back as the
    // same text.
    EXPECT_EQ(czech[1], 0xD8u);
    EXPECT_EQ(dx::BufferToText(czech), "Řadič EUART");
}

} // namespace
