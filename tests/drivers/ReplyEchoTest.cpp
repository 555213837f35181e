// Every reply echoes the CRC of the request it answers, and each QLink-2 and Modbus
// driver takes a reply only when the echo is that of the request it just sent. Through
// the program's own binding and transaction, against a peer the test plays: a
// pseudo-terminal for the serial QLink-2 and Modbus libraries, a UDP socket on
// 127.0.0.1 for the LAN converter.
#include <memory>

#include "DriverCodes.h"
#include "DriverFixture.h"
#include "dx_driver_abi.h"

namespace drvtest {
namespace {

using namespace std::chrono_literals;
namespace code = dxdrv::code;

enum class Line { SerialQLink, Lan, Modbus };
constexpr unsigned kComPort = 6;
constexpr uint32_t kTimeoutMs = 300;

// Reading register 62 and register 63 of the module at address 5 (D1 = D2 = register).
dx::TTransaction ReadRegister(uint8_t reg) {
    return {5, 102, 0, 0, reg, reg, 0, 0, 0xEE};
}

// The request frames as they must appear on the wire, their CRCs worked out apart from
// this code (the last two bytes, low byte first).
const Bytes kQLink62{0xA5, 0x51, 0x05, 0x66, 0x00, 0x00, 0x3E, 0x3E, 0x00, 0x00, 0x3D, 0x1B};
const Bytes kQLink63{0xA5, 0x51, 0x05, 0x66, 0x00, 0x00, 0x3F, 0x3F, 0x00, 0x00, 0x6D, 0x27};
const Bytes kModbus62{0x05, 0x45, 0x00, 0x08, 0x05, 0x66, 0x00,
                      0x00, 0x3E, 0x3E, 0x00, 0x00, 0xE1, 0xDE};
const Bytes kModbus63{0x05, 0x45, 0x00, 0x08, 0x05, 0x66, 0x00,
                      0x00, 0x3F, 0x3F, 0x00, 0x00, 0xB1, 0xE2};

const Bytes& RequestFrame(Line line, uint8_t reg) {
    if (line == Line::Modbus) return reg == 62 ? kModbus62 : kModbus63;
    return reg == 62 ? kQLink62 : kQLink63;
}

uint16_t CrcOf(const Bytes& frame) {
    return static_cast<uint16_t>(frame[frame.size() - 2] | frame[frame.size() - 1] << 8);
}

// The module's reply giving `value` for register `reg`, echoing the CRC of the request
// for register `echoOf`.
Bytes Reply(Line line, uint8_t reg, uint8_t value, uint8_t echoOf) {
    const uint16_t echo = CrcOf(RequestFrame(line, echoOf));
    if (line == Line::Modbus) return ModbusReply(5, 102, 0, 0, {reg, reg, value, 0}, echo);
    return QLinkReply(5, 102, 0, {0, reg, reg, value, 0}, echo);
}

struct EchoCase {
    const char* name;
    bool earlierRequest; // register 62 is asked first, and not answered in time
    // The peer's answer to the request for register 63: made for the line.
    std::vector<Piece> (*answer)(Line);
    uint32_t status;
    uint8_t value; // D3 when the status is 0
};

const EchoCase kCases[] = {
    {"echo of this request is taken", false,
     [](Line l) { return std::vector<Piece>{{Reply(l, 63, 0x12, 63)}}; }, 0, 0x12},
    {"echo of another request is skipped", false,
     [](Line l) { return std::vector<Piece>{{Reply(l, 63, 0x12, 62)}}; }, code::TimeoutGarbled, 0},
    {"late reply to the earlier request is skipped, the real one taken", true,
     [](Line l) {
         return std::vector<Piece>{{Reply(l, 62, 0x62, 62)}, {Reply(l, 63, 0x12, 63), 20ms}};
     },
     0, 0x12},
    {"only the late reply to the earlier request", true,
     [](Line l) { return std::vector<Piece>{{Reply(l, 62, 0x62, 62)}}; }, code::TimeoutGarbled, 0},
};

class ReplyEcho : public DriverTest, public ::testing::WithParamInterface<Line> {
  protected:
    void Open() {
        if (GetParam() == Line::Lan) {
            udp = std::make_unique<UdpPeer>();
            driver = std::make_unique<Bound>(kLan, LoopbackLanBlock(udp->Port(), kTimeoutMs));
        } else {
            pty = std::make_unique<PtyPeer>(kComPort);
            driver =
                std::make_unique<Bound>(GetParam() == Line::Modbus ? kModbus : kSerial, kComPort);
        }
        ASSERT_EQ(driver->code, 0u);
        ASSERT_EQ(driver->Configure(9600, kTimeoutMs, 1), 0u);
    }
    void Serve(uint8_t reg, std::vector<Piece> reply) {
        const size_t size = RequestFrame(GetParam(), reg).size();
        if (pty)
            pty->Serve(size, std::move(reply));
        else
            udp->Serve(size, std::move(reply));
    }
    Heard Wait() { return pty ? pty->Wait() : udp->Wait(); }

    std::unique_ptr<PtyPeer> pty;
    std::unique_ptr<UdpPeer> udp;
    std::unique_ptr<Bound> driver; // goes first: the line closes before its peer
};

TEST_P(ReplyEcho, TakesOnlyTheReplyToTheRequestSent) {
    Open();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.earlierRequest) {
            // Heard, but answered only once the next request is out: too late for it.
            Serve(62, {});
            dx::TTransaction early = ReadRegister(62);
            driver->Transact(early);
            EXPECT_EQ(Wait().request, RequestFrame(GetParam(), 62));
            EXPECT_EQ(early.Status, code::Timeout);
        }
        Serve(63, c.answer(GetParam()));
        dx::TTransaction t = ReadRegister(63);
        driver->Transact(t);
        EXPECT_EQ(Wait().request, RequestFrame(GetParam(), 63));
        EXPECT_EQ(t.Status, c.status);
        if (c.status == 0) {
            EXPECT_EQ((std::array{t.D1, t.D2, t.D3}), (std::array<uint8_t, 3>{63, 63, c.value}));
        } else {
            EXPECT_EQ((std::array{t.D0, t.D1, t.D2, t.D3, t.D4}), (std::array<uint8_t, 5>{}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ReplyEcho,
                         ::testing::Values(Line::SerialQLink, Line::Lan, Line::Modbus),
                         [](const ::testing::TestParamInfo<Line>& p) {
                             switch (p.param) {
                             case Line::SerialQLink:
                                 return "SerialQLink";
                             case Line::Lan:
                                 return "Lan";
                             default:
                                 return "Modbus";
                             }
                         });

} // namespace
} // namespace drvtest
