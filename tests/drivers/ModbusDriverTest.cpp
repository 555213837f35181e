// The Modbus RTU driver (libRMCOM738) through the program's own binding and
// transaction, against a module played on a pseudo-terminal.
#include <termios.h>

#include <memory>

#include "DriverCodes.h"
#include "DriverFixture.h"

namespace drvtest {
namespace {

using namespace std::chrono_literals;
namespace code = dxdrv::code;

constexpr unsigned kComPort = 9;
constexpr uint32_t kTimeoutMs = 400;
constexpr auto kLateness = 300ms;

// ReadRegister63() in a function 69 frame; the CRC worked out apart from this code.
const Bytes kRequestFrame{0x05, 0x45, 0x00, 0x08, 0x05, 0x66, 0x00,
                          0x00, 0x3F, 0x3F, 0x00, 0x00, 0xB1, 0xE2};
const Bytes kGood = ModbusReply(5, 102, 0, 0, {63, 63, 0x12, 0}, kRegister63ModbusCrc);

class ModbusDriver : public DriverTest {
  protected:
    void SetUp() override {
        peer = std::make_unique<PtyPeer>(kComPort);
        driver = std::make_unique<Bound>(kModbus, kComPort);
        ASSERT_EQ(driver->code, 0u);
        ASSERT_EQ(driver->Configure(9600, kTimeoutMs, 1), 0u);
    }
    std::unique_ptr<PtyPeer> peer;
    std::unique_ptr<Bound> driver;
};

struct ReplyCase {
    const char* name;
    std::vector<Piece> reply;
    uint8_t status;
};

TEST_F(ModbusDriver, TakesOnlyTheRightReply) {
    Bytes damaged = kGood;
    damaged[10] ^= 0x01;
    // Starts like our reply and claims 240 data bytes: must not hide the real one.
    const Bytes falseStart{0x05, 0x45, 0x00, 0xF0, 0x77};
    const ReplyCase cases[] = {
        {"whole", {{kGood}}, 0},
        {"in pieces with gaps", InPieces(kGood, 4, 40ms), 0},
        {"in the bursts of a USB adapter", InPieces(kGood, 3, 16ms), 0},
        {"after noise and a false start", {{Join({Bytes{0xFF, 0x00}, falseStart, kGood})}}, 0},
        {"after a reply to another command",
         {{Join({ModbusReply(5, 100, 0, 0, {9, 9, 9, 9}, kRegister63ModbusCrc), kGood})}},
         0},
        {"module refuses", {{ModbusReply(5, 102, 4, 0, {1, 2, 3, 4}, kRegister63ModbusCrc)}}, 4},
        {"exception 1", {{WithCrc({5, 0xC5, 1})}}, code::ModbusIllegalFunction},
        {"exception 2", {{WithCrc({5, 0xC5, 2})}}, code::ModbusIllegalAddress},
        {"exception 3", {{WithCrc({5, 0xC5, 3})}}, code::ModbusIllegalValue},
        {"exception 4", {{WithCrc({5, 0xC5, 4})}}, code::ModbusDeviceFailure},
        {"exception 6", {{WithCrc({5, 0xC5, 6})}}, code::ModbusBusy},
        {"exception 11", {{WithCrc({5, 0xC5, 11})}}, code::ModbusOtherException},
        {"exception from another address", {{WithCrc({6, 0xC5, 1})}}, code::TimeoutGarbled},
        {"only another address",
         {{ModbusReply(6, 102, 0, 0, {63, 63, 0x12, 0}, kRegister63ModbusCrc)}},
         code::TimeoutGarbled},
        {"only a bad CRC", {{damaged}}, code::TimeoutGarbled},
        {"only the echo of the request", {{kRequestFrame}}, code::Timeout},
        {"silence", {}, code::Timeout},
        // CRC and echo hold, but the data are missing: never a value.
        {"a reply without data (n = 0)",
         {{ModbusReply(5, 102, 0, 0, {}, kRegister63ModbusCrc)}},
         code::BadReplyLength},
        {"a reply with half its data (n = 2)",
         {{ModbusReply(5, 102, 0, 0, {63, 63}, kRegister63ModbusCrc)}},
         code::BadReplyLength},
        {"a reply with too much data (n = 6)",
         {{ModbusReply(5, 102, 0, 0, {63, 63, 0x12, 0, 7, 7}, kRegister63ModbusCrc)}},
         code::BadReplyLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peer->Serve(kRequestFrame.size(), c.reply);
        dx::TTransaction t = ReadRegister63();
        const auto took = driver->Transact(t);
        EXPECT_EQ(peer->Wait().request, kRequestFrame);
        EXPECT_EQ(t.Status, c.status);
        const std::array<uint8_t, 5> data{t.D0, t.D1, t.D2, t.D3, t.D4};
        if (c.status == 0) {
            EXPECT_EQ(data, (std::array<uint8_t, 5>{0, 63, 63, 0x12, 0}));
            // Complete by its length field: no waiting for the time-out.
            EXPECT_LT(took, std::chrono::milliseconds(kTimeoutMs));
        } else {
            EXPECT_EQ(data, (std::array<uint8_t, 5>{}));
        }
        if (c.status == code::Timeout || c.status == code::TimeoutGarbled) {
            EXPECT_GE(took, std::chrono::milliseconds(kTimeoutMs - 5));
            EXPECT_LT(took, std::chrono::milliseconds(kTimeoutMs) + kLateness);
        }
    }
}

TEST_F(ModbusDriver, ExceptionHasCodeAndText) {
    peer->Serve(kRequestFrame.size(), {{WithCrc({5, 0xC5, 2})}});
    dx::TTransaction t = ReadRegister63();
    driver->Transact(t);
    ASSERT_EQ(t.Status, code::ModbusIllegalAddress);
    EXPECT_EQ(dx::StatusMessage(kModbus, t.Status),
              "modul odmítl požadavek Modbus: chybná adresa dat (výjimka 2)");
}

TEST_F(ModbusDriver, ShortReplyHasCodeAndText) {
    peer->Serve(kRequestFrame.size(), {{ModbusReply(5, 102, 0, 0, {}, kRegister63ModbusCrc)}});
    dx::TTransaction t = ReadRegister63();
    driver->Transact(t);
    ASSERT_EQ(t.Status, code::BadReplyLength);
    EXPECT_EQ(dx::StatusMessage(kModbus, t.Status),
              "chybná délka odpovědi Modbus: modul neposlal čtyři datové bajty");
}

TEST_F(ModbusDriver, LineSettingsReachThePort) {
    // A pseudo-terminal keeps the speed, the stop bits and the odd-parity flag it is
    // given, but its kernel driver always clears PARENB: whether parity is on at all
    // shows only on a real port.
    struct Case {
        uint32_t parity, speed;
        speed_t constant;
        bool twoStopBits, odd;
    };
    for (const Case c : {Case{0, 19200, B19200, true, false},
                         {1, 9600, B9600, false, false},
                         {2, 115200, B115200, false, true},
                         {0, 600, B600, true, false}}) {
        SCOPED_TRACE(c.parity);
        ASSERT_EQ(driver->Configure(c.speed, kTimeoutMs, c.parity), 0u);
        termios tio{};
        ASSERT_EQ(::tcgetattr(peer->Master(), &tio), 0); // the master shows the slave's set-up
        EXPECT_EQ(::cfgetospeed(&tio), c.constant);
        EXPECT_EQ((tio.c_cflag & CSIZE), static_cast<tcflag_t>(CS8));
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits);
        EXPECT_EQ((tio.c_cflag & PARODD) != 0, c.odd);
    }
    for (const uint32_t parity : {3u, 200u})
        EXPECT_EQ(driver->Configure(9600, kTimeoutMs, parity), code::BadLineSettings);
    EXPECT_EQ(driver->Configure(12345, kTimeoutMs, 1), code::BadLineSettings);
    EXPECT_EQ(driver->Configure(9600, 0, 1), code::BadLineSettings);
}

TEST_F(ModbusDriver, KeepsSilenceBeforeEachFrame) {
    // 3.5 characters of 11 bits at 1200 Bd: 32.1 ms between the last byte heard and
    // the next request.
    ASSERT_EQ(driver->Configure(1200, 1000, 1), 0u);
    for (int i = 0; i < 3; ++i) {
        const auto replied = peer->LastSent(); // the previous reply's last byte
        peer->Serve(kRequestFrame.size(), {{kGood}});
        dx::TTransaction t = ReadRegister63();
        driver->Transact(t);
        const Heard heard = peer->Wait();
        ASSERT_EQ(t.Status, 0);
        if (i > 0) {
            EXPECT_GE(heard.firstByte - replied, 32ms);
        }
    }
}

} // namespace
} // namespace drvtest
