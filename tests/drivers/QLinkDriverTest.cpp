// The QLink-2 drivers through the program's own binding and transaction: the serial
// port (libRCOM738 on a pseudo-terminal) and the LAN converter (libRDX1738 over UDP on
// 127.0.0.1) take the same replies the same way.
#include <memory>

#include "DriverCodes.h"
#include "DriverFixture.h"
#include "dx_driver_abi.h"

namespace drvtest {
namespace {

using namespace std::chrono_literals;
namespace code = dxdrv::code;

// Chooses which driver and which peer one instance of each parametrised test runs against.
enum class Line { Serial, Lan };
constexpr unsigned kComPort = 7;
// This is the driver's time-out and also the base of the test's bounds: a good read must finish
// under 300 ms, and a failed one must take from 295 ms to under 600 ms.
constexpr uint32_t kTimeoutMs = 300;
// How far past its time-out a transaction may end: scheduling, not design.
constexpr auto kLateness = 300ms;

// The request of ReadRegister63() as it must appear on the wire.
const Bytes kRequestFrame{0xA5, 0x51, 0x05, 0x66, 0x00, 0x00, 0x3F, 0x3F, 0x00, 0x00, 0x6D, 0x27};
// The reply the module sends for ReadRegister63(); its data 0, 63, 63, 0x12, 0 are what a good
// transaction leaves in D0 to D4.
const Bytes kGood = QLinkReply(5, 102, 0, {0, 63, 63, 0x12, 0}, kRegister63QLinkCrc);

class QLinkLine : public DriverTest, public ::testing::WithParamInterface<Line> {
  protected:
    // The serial driver gets timeMs through Configure; the LAN driver gets it through
    // DX_LAN_UDP_TIMEOUT in the parameter block, beside the port of the UDP peer.
    void Open(uint32_t timeMs = kTimeoutMs) {
        if (GetParam() == Line::Serial) {
            pty = std::make_unique<PtyPeer>(kComPort);
            driver = std::make_unique<Bound>(kSerial, kComPort);
            ASSERT_EQ(driver->code, 0u);
            ASSERT_EQ(driver->Configure(9600, timeMs), 0u);
        } else {
            udp = std::make_unique<UdpPeer>();
            dx::TParamBlock block{};
            dx_lan_set_ip_text(block.data(), ip.c_str());
            block[DX_LAN_UDP_PORT] = udp->Port();
            block[DX_LAN_UDP_TIMEOUT] = timeMs;
            block[DX_LAN_IP_VERSION] = 4;
            driver = std::make_unique<Bound>(kLan, block);
            ASSERT_EQ(driver->code, 0u);
            ASSERT_EQ(driver->Configure(9600, 500), 0u);
        }
    }
    // Whichever peer Open created answers; both wait for the 12 bytes of kRequestFrame.
    void Serve(std::vector<Piece> reply) {
        if (pty)
            pty->Serve(kRequestFrame.size(), std::move(reply));
        else
            udp->Serve(kRequestFrame.size(), std::move(reply));
    }
    Heard Wait() { return pty ? pty->Wait() : udp->Wait(); }

    std::string ip = "127.0.0.1";
    std::unique_ptr<PtyPeer> pty;
    std::unique_ptr<UdpPeer> udp;
    std::unique_ptr<Bound> driver; // goes first: the line closes before its peer
};

struct ReplyCase {
    const char* name;
    std::vector<Piece> reply;
    uint8_t status; // what the transaction ends with
};

std::vector<ReplyCase> ReplyCases() {
    Bytes damaged = kGood;
    // Flipping one bit in the body keeps the frame's shape and length but breaks its CRC.
    damaged[8] ^= 0x01;
    // This noise holds the 0xA5 that also opens the request frame, so the driver must drop a false
    // start and find the real frame after it.
    const Bytes noise{0x00, 0xA5, 0x52, 0x05, 0x66, 0xFF, 0x13};
    // Frames that arrive but are rejected end as TimeoutGarbled, while silence, the request's own
    // echo or a reply after the time-out end as plain Timeout. Replies to another command or from
    // another module that come before the good one must not stop the good one being taken.
    return {
        {"whole", {{kGood}}, 0},
        {"in pieces with gaps", InPieces(kGood, 5, 40ms), 0},
        {"in the bursts of a USB adapter", InPieces(kGood, 3, 16ms), 0},
        {"after noise", {{Join({noise, kGood})}}, 0},
        {"after a reply to another command",
         {{QLinkReply(5, 100, 0, {9, 9, 9, 9, 9}, kRegister63QLinkCrc)}, {kGood, 10ms}},
         0},
        {"after another module's reply",
         {{QLinkReply(6, 102, 0, {9, 9, 9, 9, 9}, kRegister63QLinkCrc)}, {kGood}},
         0},
        {"module refuses", {{QLinkReply(5, 102, 3, {0, 1, 2, 3, 4}, kRegister63QLinkCrc)}}, 3},
        {"only another module",
         {{QLinkReply(6, 102, 0, {0, 63, 63, 0x12, 0}, kRegister63QLinkCrc)}},
         code::TimeoutGarbled},
        {"only a bad CRC", {{damaged}}, code::TimeoutGarbled},
        {"only the echo of the request", {{kRequestFrame}}, code::Timeout},
        {"silence", {}, code::Timeout},
        {"too late", {{kGood, std::chrono::milliseconds(kTimeoutMs + 150)}}, code::Timeout},
    };
}

TEST_P(QLinkLine, TakesOnlyTheRightReply) {
    Open();
    for (const auto& c : ReplyCases()) {
        SCOPED_TRACE(c.name);
        Serve(c.reply);
        dx::TTransaction t = ReadRegister63();
        const auto took = driver->Transact(t);
        // Joining the peer here means every piece, the late one included, has been written before
        // the next case starts.
        const Heard heard = Wait();
        EXPECT_EQ(heard.request, kRequestFrame);
        EXPECT_EQ(t.Status, c.status);
        if (c.status == 0) {
            EXPECT_EQ((std::array{t.D0, t.D1, t.D2, t.D3, t.D4}),
                      (std::array<uint8_t, 5>{0, 63, 63, 0x12, 0}));
            // A good reply must end the wait as soon as it is complete, well before the time-out.
            EXPECT_LT(took, std::chrono::milliseconds(kTimeoutMs));
        } else {
            // On any failure all five data bytes must stay zero, so no value from a rejected frame
            // gets through.
            EXPECT_EQ((std::array{t.D0, t.D1, t.D2, t.D3, t.D4}), (std::array<uint8_t, 5>{}));
        }
        if (c.status == code::Timeout || c.status == code::TimeoutGarbled) {
            // With kTimeoutMs = 300, this accepts from 295 ms to under 600 ms.
            EXPECT_GE(took, std::chrono::milliseconds(kTimeoutMs - 5));
            EXPECT_LT(took, std::chrono::milliseconds(kTimeoutMs) + kLateness);
        }
        // The reply that came too late must not be taken for the next one.
        std::this_thread::sleep_for(c.status == code::Timeout ? 200ms : 0ms);
    }
}

TEST_P(QLinkLine, LeftOversAreNeverTakenForTheNextReply) {
    Open();
    // The reply arrives 350 ms after the request, which is 50 ms after this transaction gives up.
    Serve({{kGood, std::chrono::milliseconds(kTimeoutMs + 50)}}); // answers after the time-out
    dx::TTransaction late = ReadRegister63();
    driver->Transact(late);
    EXPECT_EQ(late.Status, code::Timeout);
    Wait();
    std::this_thread::sleep_for(100ms); // the late reply now waits at the driver
    Serve({});
    dx::TTransaction next = ReadRegister63();
    // The leftover is exactly the reply this second request would get, so taking it would end in
    // status 0; Timeout shows the driver did not use bytes that came before its request.
    driver->Transact(next);
    EXPECT_EQ(next.Status, code::Timeout);
}

TEST_P(QLinkLine, TextsOfItsCodes) {
    Open();
    // Status 3 is the module's own refusal, passed through unchanged in the module-refuses case,
    // and it gets a text of its own.
    EXPECT_EQ(dx::StatusMessage(driver->kind, 0), "V pořádku");
    EXPECT_EQ(dx::StatusMessage(driver->kind, code::Timeout),
              "modul neodpověděl v nastaveném čase");
    EXPECT_EQ(dx::StatusMessage(driver->kind, 3), "modul nemá zadaný konfigurační registr");
}

// The name generator gives each instance a readable suffix, Serial or Lan, instead of an index.
INSTANTIATE_TEST_SUITE_P(Lines, QLinkLine, ::testing::Values(Line::Serial, Line::Lan),
                         [](const ::testing::TestParamInfo<Line>& p) {
                             return p.param == Line::Serial ? "Serial" : "Lan";
                         });

} // namespace
} // namespace drvtest
