// What all seven libraries share: the texts of every code, handles, several lines at
// once, and the set-up _GetConfig reports.
#include <sys/file.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "Cp1250.h"
#include "DriverCodes.h"
#include "DriverFixture.h"
#include "InterfaceKinds.h"
#include "ModuleStatus.h"
#include "dx_driver_abi.h"

namespace drvtest {
namespace {

namespace code = dxdrv::code;

// Every code a library must put into words: success, each module status, each driver code.
std::vector<uint32_t> EveryCode() {
    std::vector<uint32_t> codes{0};
    for (const auto& m : dx::kModuleStatusTexts)
        codes.push_back(m.code);
    for (const auto& t : dxdrv::DriverCodeTexts())
        codes.push_back(t.code);
    return codes;
}

TEST(DriverCodes, OneTableOfUniqueCodesInTheirRange) {
    std::set<uint32_t> seen;
    for (const auto& t : dxdrv::DriverCodeTexts()) {
        // Driver codes keep to 20..99 and each appears once; once in Windows-1250 a text stays
        // under 100 bytes.
        EXPECT_TRUE(t.code >= 20 && t.code < 100) << t.code;
        EXPECT_TRUE(seen.insert(t.code).second) << t.code;
        const std::string bytes = dx::Utf8ToCp1250(t.text);
        EXPECT_LE(bytes.size(), 99u) << t.text;
        // Every letter has its byte: the codec turns only letters it lacks into '?'.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '?'),
                  std::count(t.text, t.text + std::strlen(t.text), '?'))
            << t.text;
    }
}

TEST(DriverLibraries, ExportOnlyTheirSevenEntryPointsAndTheOptionalTraceAndTimeout) {
    // Kinds 0 to 6 are the seven libraries.
    for (unsigned kind = 0; kind < 7; ++kind) {
        const dx::KindInfo* info = dx::FindKind(kind);
        const std::string file = std::string(DX_REAL_DRIVER_DIR) + "/" + dx::LibraryFileName(*info);
        // Lists the dynamic symbols the file defines; each line is address, type, name, and
        // shorter lines are dropped.
        FILE* nm = ::popen(("nm -D --defined-only '" + file + "' 2>/dev/null").c_str(), "r");
        ASSERT_NE(nm, nullptr);
        std::set<std::string> names;
        char line[512];
        while (std::fgets(line, sizeof line, nm)) {
            std::istringstream fields(line);
            std::string address, type, name;
            if (fields >> address >> type >> name) names.insert(name);
        }
        // Skips only when nm failed and printed nothing; output from a failing run is still
        // compared.
        if (::pclose(nm) != 0 && names.empty()) GTEST_SKIP() << "nm (binutils) is needed";
        std::set<std::string> expected;
        // The expected set is these nine prefixed names; any other export, or a missing one, fails
        // the comparison.
        for (const char* suffix : {"_Version", "_Init", "_SetConfig", "_GetConfig", "_Send",
                                   "_Done", "_Error", "_SetTrace", "_SetTimeout"})
            expected.insert(std::string(info->prefix) + suffix);
        EXPECT_EQ(names, expected) << file;
    }
}

TEST_F(DriverTest, EveryLibraryTellsEveryCode) {
    for (unsigned kind = 0; kind < 7; ++kind) {
        DirectDriver lib(kind);
        ASSERT_TRUE(lib.Loaded()) << kind;
        const auto error = lib.Entry<dx_error_fn>("_Error");
        ASSERT_NE(error, nullptr);
        for (const uint32_t c : EveryCode()) {
            dx::TWordBuffer buffer;
            // 0xFFFF is above any byte and nonzero, so a word the library never wrote shows up as
            // a bad byte or a missing terminator.
            buffer.fill(0xFFFF);
            EXPECT_EQ(error(c, buffer.data()), 0u);
            // One Windows-1250 byte per word, zero-terminated, as the ABI asks.
            const std::string expected = dx::Utf8ToCp1250(dxdrv::TextOfCode(c));
            ASSERT_FALSE(expected.empty());
            std::string got;
            size_t i = 0;
            // Reads up to the first zero word, or the buffer's end when there is none.
            for (; i < buffer.size() && buffer[i] != 0; ++i) {
                ASSERT_LE(buffer[i], 0xFFu);
                got += static_cast<char>(buffer[i]);
            }
            EXPECT_EQ(got, expected) << "kind " << kind << " code " << c;
            EXPECT_EQ(dx::BufferToText(buffer), dxdrv::TextOfCode(c));
        }
        dx::TWordBuffer buffer{};
        // Code 99 is in no table: the call reports failure yet still writes the fallback text; a
        // null buffer is refused.
        EXPECT_NE(error(99, buffer.data()), 0u);
        EXPECT_EQ(dx::BufferToText(buffer), "neznámý chybový kód");
        EXPECT_NE(error(0, nullptr), 0u);
    }
    // Spot checks of the Czech letters' bytes: ř is F8, á is E1 in Windows-1250.
    dx::TWordBuffer ok{};
    // Words 4 and 5 of the success text hold those two letters.
    dxdrv::WriteCodeText(0, ok.data());
    EXPECT_EQ(ok[4], 0xF8u);
    EXPECT_EQ(ok[5], 0xE1u);
}

TEST_F(DriverTest, SeveralLinesAtOnceEachWithItsOwnHandle) {
    DirectDriver lib(kSerial);
    const auto init = lib.Entry<dx_init_word_fn>("_Init");
    const auto setConfig = lib.Entry<dx_setconfig_fn>("_SetConfig");
    const auto getConfig = lib.Entry<dx_getconfig_fn>("_GetConfig");
    const auto send = lib.Entry<dx_send_fn>("_Send");
    const auto done = lib.Entry<dx_done_fn>("_Done");
    PtyPeer a(11), b(12);
    uint32_t ha = 0, hb = 0;
    // The second argument is the port number, the same ones the two peers were made with.
    ASSERT_EQ(init(&ha, 11), 0u);
    ASSERT_EQ(init(&hb, 12), 0u);
    EXPECT_NE(ha, 0u);
    EXPECT_NE(hb, 0u);
    EXPECT_NE(ha, hb);
    // Only line a is set up; line b must keep the defaults checked below.
    ASSERT_EQ(setConfig(ha, 19200, 300, 2), 0u);

    // Each line carries its own exchange, and keeps its own set-up.
    const uint32_t request[8] = {5, 102, 0, 0, 63, 63, 0, 0};
    // Each peer answers with its own D3 value, which send returns in response[2], so crossed lines
    // would show.
    for (auto [peer, handle, value] : {std::tuple{&a, ha, 0x21}, std::tuple{&b, hb, 0x42}}) {
        peer->Serve(12, {{QLinkReply(5, 102, 0, {0, 63, 63, static_cast<uint8_t>(value), 0},
                                     kRegister63QLinkCrc)}});
        uint32_t response[4] = {}, d0 = 7, status = 7;
        EXPECT_EQ(send(handle, request, response, &d0, &status), 0u);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(response[2], static_cast<uint32_t>(value));
        // Lets the peer finish its exchange before the next line is tried.
        peer->Wait();
    }
    uint32_t speed = 0, time = 0, fixed = 0;
    ASSERT_EQ(getConfig(ha, &speed, &time, &fixed), 0u);
    EXPECT_EQ((std::array{speed, time, fixed}), (std::array<uint32_t, 3>{19200, 300, 2}));
    ASSERT_EQ(getConfig(hb, &speed, &time, &fixed), 0u);
    EXPECT_EQ((std::array{speed, time, fixed}),
              (std::array<uint32_t, 3>{9600, 500, 2})); // the defaults

    // _Done closes one line; the other goes on, and a closed handle is refused.
    const uint32_t closed = ha;
    // _Done zeroes the caller's handle; the old value, like 0, is then refused by every entry
    // point.
    EXPECT_EQ(done(&ha), 0u);
    EXPECT_EQ(ha, 0u);
    uint32_t response[4] = {}, d0 = 0, status = 0;
    EXPECT_EQ(send(closed, request, response, &d0, &status), code::BadHandle);
    EXPECT_EQ(setConfig(closed, 9600, 500, 2), code::BadHandle);
    EXPECT_EQ(getConfig(0, &speed, &time, &fixed), code::BadHandle);
    // A fresh descriptor takes a non-blocking exclusive flock on port 11 only if no open
    // descriptor still holds one.
    const int probe = ::open(a.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0); // the lock went with the line
    ::close(probe);
    b.Serve(12, {{QLinkReply(5, 102, 0, {0, 63, 63, 1, 0}, kRegister63QLinkCrc)}});
    EXPECT_EQ(send(hb, request, response, &d0, &status), 0u);
    b.Wait();
    EXPECT_EQ(done(&hb), 0u);

    // Request words are bytes: anything larger is refused, never cut.
    uint32_t h = 0;
    ASSERT_EQ(init(&h, 12), 0u);
    // Word 4 is 0x13F, past one byte: refused rather than sent as 0x3F.
    const uint32_t wide[8] = {5, 102, 0, 0, 0x13F, 63, 0, 0};
    EXPECT_EQ(send(h, wide, response, &d0, &status), code::BadArgument);
    // A null response buffer is refused the same way.
    EXPECT_EQ(send(h, request, nullptr, &d0, &status), code::BadArgument);
    EXPECT_EQ(done(&h), 0u);
}

} // namespace
} // namespace drvtest
