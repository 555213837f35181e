// The virtual module end to end: the program's own binding and transaction, the real
// driver libraries, and the bus served in-process over UDP on 127.0.0.1 and over a
// pseudo-terminal (QLink-2 and Modbus RTU) found through a COM number.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "CommandCodes.h"
#include "LineSettings.h"
#include "ModuleStatus.h"
#include "ModuleTransaction.h"
#include "Rxxx738.h"
#include "TempDir.h"
#include "VirtualBus.h"
#include "dx_driver_abi.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using dx::TTransaction;

// The three lines each EndToEnd test runs on, one instantiation per value; Open() turns each into
// a driver kind and line settings, and AddModule() gives the module settings to match.
enum class Line { Udp, PtyQLink, PtyModbus };

// The kind given to BindDriver, and then to every later call on that handle: the serial kind for
// QLink-2 on the pseudo-terminal, the LAN kind for UDP, and the Modbus kind for Modbus RTU on the
// pseudo-terminal.
constexpr unsigned kSerialKind = 0, kLanKind = 4, kModbusKind = 5;
// The COM number that LinkComPort ties to the bus's pseudo-terminal; the serial drivers get it in
// block[0] and reach the device through it.
constexpr unsigned kCom = 7;
// Goes into the LAN parameter block, and TimeoutOfLine reports it for the UDP line, so the
// time-out test measures UDP against 1000 ms.
constexpr uint32_t kUdpTimeoutMs = 1000;
// The drivers' codes for silence and for a reply that is damaged or not ours.
constexpr uint32_t kTimeout = 40, kTimeoutGarbled = 41;
const char* const kLoopback = "127.0.0.1";

// These names become the test name suffixes, such as Sim/EndToEnd.IdentifiesTheModule/PtyModbus.
std::string LineName(Line line) {
    switch (line) {
    case Line::Udp:
        return "Udp";
    case Line::PtyQLink:
        return "PtyQLink";
    default:
        return "PtyModbus";
    }
}

// A private ports folder, the real drivers, a bus, and one driver bound to it.
class EndToEnd : public testing::TestWithParam<Line> {
  protected:
    // The members are built before this body runs, but COM links are written only later, in Open,
    // so pointing XDG_CONFIG_HOME at the test's folder here keeps them in a private ports folder.
    EndToEnd() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        dxtest::UseRealDrivers();
    }
    // The body runs before the members are destroyed, so the driver is released while the bus
    // still serves its line.
    ~EndToEnd() override { Release(); }

    Line line() const { return GetParam(); }

    // A module at address 5 that answers on this test's line.
    dxsim::VirtualModule& AddModule(dxsim::ModuleSetup setup = {}) {
        // The address is forced to 5 whatever the setup says, because every test talks to address
        // 5. On the Modbus line the module gets speed code 5 and parity 1, the same positions Open
        // gives the Modbus driver.
        setup.address = 5;
        if (line() == Line::PtyModbus) {
            setup.protocol = 1;
            setup.speedCode = 5; // 19200 Bd
            setup.parity = 1;    // odd
        }
        return bus.AddModule(setup);
    }

    // Binds the driver of this line and sets it up; gives the first non-zero code.
    uint32_t Open(unsigned kindToBind, uint8_t speedCode, uint8_t parityPosition) {
        // The kind is stored first because Configure and Release use it. A failed bind returns its
        // code without configuring, so 0 comes back only when both steps succeed.
        kind = kindToBind;
        dx::TParamBlock block{};
        if (kind == kLanKind) {
            dx_lan_set_ip_text(block.data(), kLoopback);
            // ServeUdp gives the bus's UDP port and returns the same port when called again.
            block[DX_LAN_UDP_PORT] = bus.ServeUdp();
            block[DX_LAN_UDP_TIMEOUT] = kUdpTimeoutMs;
            block[DX_LAN_IP_VERSION] = 4;
        } else {
            bus.LinkComPort(kCom);
            block[0] = kCom;
        }
        if (const uint32_t c = dx::BindDriver(kind, handle, block); c != 0) return c;
        return Configure(speedCode, parityPosition);
    }
    // UDP and QLink-2 use speed position 4 and parity position 0. Modbus uses positions 5 and 1,
    // which match AddModule's speedCode 5 and parity 1.
    uint32_t Open() {
        switch (line()) {
        case Line::Udp:
            return Open(kLanKind, 4, 0);
        case Line::PtyQLink:
            return Open(kSerialKind, 4, 0);
        default:
            return Open(kModbusKind, 5, 1);
        }
    }
    // The speed comes from the speed position, and the line time comes from that speed. Calling
    // this again retunes a bound driver without rebinding it; NewSettingsTakeEffectAfterRestart
    // does so to follow the module to 38400 Bd.
    uint32_t Configure(uint8_t speedCode, uint8_t parityPosition) {
        const int32_t speed = dx::SpeedOfPosition(speedCode);
        return dx::SetDriverConfig(kind, handle, static_cast<uint32_t>(speed),
                                   dx::LineTimeOfSpeed(speed), dx::kLineFixedValue,
                                   dx::ParityCodeOfPosition(parityPosition));
    }
    // A handle of 0 means nothing is bound. Zeroing it after the release keeps the destructor from
    // releasing a handle a second time.
    void Release() {
        if (handle != 0) dx::ReleaseDriver(kind, handle);
        handle = 0;
    }

    // One transaction through the program's own routine.
    TTransaction Exchange(uint8_t address, uint8_t command, uint8_t object,
                          std::array<uint8_t, 5> d = {}) {
        // ModuleTransaction fills this transaction in place. The tests read its status and data
        // fields, and the copy is returned.
        TTransaction t{address, command, object, d[0], d[1], d[2], d[3], d[4], 0xEE};
        dx::TWordBuffer response{};
        const auto start = Clock::now();
        dx::ModuleTransaction(kind, handle, t, response);
        // This time covers the whole routine, retries included, and is what
        // TimeOutEndsInTheTimeGiven checks.
        lastTook = Clock::now() - start;
        return t;
    }
    // Puts the value little-endian in D1..D4 with D0 left at zero; for example, 0x12345678 becomes
    // {0, 0x78, 0x56, 0x34, 0x12}.
    static std::array<uint8_t, 5> Value(uint32_t v) {
        return {0, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
    // Puts the register number in D1 and D2 and the value in D3 and D4; for example, Reg(33, 0x06)
    // becomes {0, 33, 33, 6, 6}. A register read brings the value back in D3.
    static std::array<uint8_t, 5> Reg(uint8_t r, uint8_t v = 0) { return {0, r, r, v, v}; }

    // The time-out this line was set up with.
    std::chrono::milliseconds TimeoutOfLine() const {
        return kind == kLanKind ? std::chrono::milliseconds(kUdpTimeoutMs)
                                : std::chrono::milliseconds(dx::LineTimeOfSpeed(9600));
    }

    dxtest::TempDir dir;
    dxsim::VirtualBus bus;
    unsigned kind = 0;
    // Set by Open and cleared by Release.
    uint32_t handle = 0;
    Clock::duration lastTook{};
};

// An identification reply carries four characters in D1..D4. Objects 0, 1 and 2 give "DX-6", "13
// " and "3.00", which together make "DX-613  3.00".
std::string Text(const TTransaction& t) {
    return std::string{char(t.D1), char(t.D2), char(t.D3), char(t.D4)};
}

TEST_P(EndToEnd, IdentifiesTheModule) {
    AddModule({.model = 613, .firmware = 300});
    ASSERT_EQ(Open(), 0u);
    std::string name;
    for (uint8_t object : {0, 1, 2}) {
        const TTransaction t = Exchange(5, dx::cmd::Identify, object);
        ASSERT_EQ(t.Status, 0) << dx::StatusMessage(kind, t.Status);
        name += Text(t);
    }
    EXPECT_EQ(name, "DX-613  3.00");
}

// Each step sends its data and expects exactly the given data back. Setting the inputs to 0x0B and
// then writing 0x06 to register 33 makes object 64 read 0x0B XOR 0x06 = 0x0D. Command 101 clears
// the status, so the next 100 reads zero, and after the restart the status shows PWR and RST.
TEST_P(EndToEnd, AnswersEveryCommandOfTheTable) {
    dxsim::VirtualModule& m = AddModule();
    ASSERT_EQ(Open(), 0u);
    m.SetInputs(0x0B);
    struct Step {
        uint8_t command, object;
        std::array<uint8_t, 5> sent, expected;
    };
    const Step steps[] = {
        {0, 64, {}, Value(0x0B)},
        {1, 64, Value(0x0A), {}},
        {1, 81, Value(115200), {}},
        {0, 81, {}, Value(115200)},
        {1, 112, Value(0x05), {}},
        {0, 112, {}, Value(0x05)},
        {1, 113, Value(0x02), {}},
        {0, 81, {}, {}},
        {100, 0, {}, Value(dxsim::status_bit::PWR)},
        {101, 0, {}, {}},
        {100, 0, {}, {}},
        {103, 0, Reg(33, 0x06), {}},
        {102, 0, Reg(33), Reg(33, 0x06)},
        {0, 64, {}, Value(0x0D)}, // the inputs, now through the new negation
        {1, 255, Value(dx::kRestartCode), {}},
        {100, 0, {}, Value(dxsim::status_bit::PWR | dxsim::status_bit::RST)},
    };
    for (const Step& s : steps) {
        const TTransaction t = Exchange(5, s.command, s.object, s.sent);
        const std::string where =
            "command " + std::to_string(s.command) + " object " + std::to_string(s.object);
        ASSERT_EQ(t.Status, 0) << where << ": " << dx::StatusMessage(kind, t.Status);
        EXPECT_EQ((std::array<uint8_t, 5>{t.D0, t.D1, t.D2, t.D3, t.D4}), s.expected) << where;
        // Writing object 64 is checked on the module itself as well as through the reply.
        if (s.command == 1 && s.object == 64) {
            EXPECT_EQ(m.Outputs(), 0x0A);
        }
    }
}

TEST_P(EndToEnd, RefusalsCarryTheModuleStatusAndItsText) {
    AddModule();
    ASSERT_EQ(Open(), 0u);
    struct Step {
        uint8_t command, object;
        std::array<uint8_t, 5> sent;
        uint8_t status;
        const char* text;
    };
    const Step steps[] = {
        {7, 0, {}, dx::module_status::UnknownCommand, "modul nezná zaslaný příkaz"},
        {0, 90, {}, dx::module_status::UnknownObject, "modul nezná zadaný objekt"},
        {102, 0, Reg(50), dx::module_status::UnknownRegister,
         "modul nemá zadaný konfigurační registr"},
        {103, 0, Reg(62, 9), dx::module_status::BadValue, "modul odmítl zadanou hodnotu"},
        {1, 255, Value(1), dx::module_status::BadRestartCode,
         "modul odmítl restart: chybný kód restartu"},
    };
    // Each refusal leaves the data all zero and gives its own status, and StatusMessage turns that
    // status into its Czech text.
    for (const Step& s : steps) {
        const TTransaction t = Exchange(5, s.command, s.object, s.sent);
        EXPECT_EQ(t.Status, s.status) << int(s.command);
        EXPECT_EQ((std::array<uint8_t, 5>{t.D0, t.D1, t.D2, t.D3, t.D4}),
                  (std::array<uint8_t, 5>{}));
        EXPECT_EQ(dx::StatusMessage(kind, t.Status), s.text);
    }
}

// A new address (and on a serial line a new speed, for Modbus also no parity) is
// read back at once but used only after the restart; then the old settings are silent.
TEST_P(EndToEnd, NewSettingsTakeEffectAfterRestart) {
    AddModule();
    ASSERT_EQ(Open(), 0u);
    const bool serial = line() != Line::Udp;
    std::vector<std::pair<uint8_t, uint8_t>> writes{{dx::reg::Address, 9}};
    if (serial) writes.emplace_back(dx::reg::SpeedCode, 6); // 38400 Bd
    if (line() == Line::PtyModbus) writes.emplace_back(dx::reg::Parity, 2);
    for (const auto& [r, v] : writes) {
        ASSERT_EQ(Exchange(5, dx::cmd::WriteRegister, 0, Reg(r, v)).Status, 0);
        EXPECT_EQ(Exchange(5, dx::cmd::ReadRegister, 0, Reg(r)).D3, v);
    }
    // Address 9 is only stored so far: the module still answers at 5, so nothing answers at 9.
    EXPECT_EQ(Exchange(9, dx::cmd::Identify, 0).Status, kTimeout); // not yet
    ASSERT_EQ(Exchange(5, dx::cmd::WriteObject, dx::obj::Restart, Value(dx::kRestartCode)).Status,
              0);

    // After the restart the old address goes silent on every line.
    EXPECT_EQ(Exchange(5, dx::cmd::Identify, 0).Status, kTimeout);
    if (serial) {
        // On a serial line the driver is still at the old speed (and parity), so the module is not
        // heard even at its new address.
        EXPECT_EQ(Exchange(9, dx::cmd::Identify, 0).Status, kTimeout)
            << "heard at the old line settings";
        // Position 6 is 38400 Bd and parity position 2 matches the module's new setting, so
        // address 9 becomes reachable while address 5 stays silent.
        ASSERT_EQ(Configure(6, 2), 0u);
        EXPECT_EQ(Exchange(5, dx::cmd::Identify, 0).Status, kTimeout);
    }
    const TTransaction t = Exchange(9, dx::cmd::Identify, 0);
    ASSERT_EQ(t.Status, 0) << dx::StatusMessage(kind, t.Status);
    EXPECT_EQ(Text(t), "DX-6");
}

// Silence ends the transaction when the time-out given runs out, not later.
TEST_P(EndToEnd, TimeOutEndsInTheTimeGiven) {
    // With NoReply, silence is the only outcome, so the exchange must last about the line's
    // time-out: no more than 20 ms less and under 250 ms more.
    AddModule().SetFault(dxsim::Fault::NoReply);
    ASSERT_EQ(Open(), 0u);
    const TTransaction t = Exchange(5, dx::cmd::Identify, 0);
    EXPECT_EQ(t.Status, kTimeout);
    EXPECT_EQ(dx::StatusMessage(kind, t.Status), "modul neodpověděl v nastaveném čase");
    EXPECT_GE(lastTook, TimeoutOfLine() - 20ms);
    EXPECT_LT(lastTook, TimeoutOfLine() + 250ms);
}

struct FaultCase {
    dxsim::Fault fault;
    uint32_t status; // 0: the driver sees through it and takes the right reply
};

// Each fault gives its code and text, or is seen through; never is a wrong value
// taken for a reply. Afterwards the line works again.
TEST_P(EndToEnd, FaultsGiveTheirCodeAndNeverAWrongValue) {
    using dxsim::Fault;
    // Noise has status 0 because the driver still finds the right reply among the extra bytes.
    const FaultCase cases[] = {{Fault::NoReply, kTimeout},
                               {Fault::LateReply, kTimeout},
                               {Fault::BadCrc, kTimeoutGarbled},
                               {Fault::WrongAddress, kTimeoutGarbled},
                               {Fault::Noise, 0}};
    const std::map<uint32_t, std::string> texts{
        {kTimeout, "modul neodpověděl v nastaveném čase"},
        {kTimeoutGarbled,
         "modul neodpověděl platnou odpovědí (přišla jen poškozená nebo cizí data)"}};
    dxsim::VirtualModule& m = AddModule();
    ASSERT_EQ(Open(), 0u);
    constexpr uint32_t kValue = 0x12345678;
    // A known non-zero counter value makes a wrongly accepted reply visible, because a failed
    // exchange must read 0 instead.
    ASSERT_EQ(Exchange(5, dx::cmd::WriteObject, dx::obj::Counter0, Value(kValue)).Status, 0);
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(dxsim::FaultName(c.fault));
        m.SetFault(c.fault);
        const TTransaction bad = Exchange(5, dx::cmd::ReadObject, dx::obj::Counter0);
        EXPECT_EQ(bad.Status, c.status);
        const uint32_t expected = c.status == 0 ? kValue : 0;
        EXPECT_EQ(dx::ValueOfData(bad), expected);
        if (c.status != 0) {
            EXPECT_EQ(dx::StatusMessage(kind, bad.Status), texts.at(c.status));
        }
        m.SetFault(Fault::None);
        // A late reply still on its way must not be taken for the next one's.
        if (c.fault == Fault::LateReply)
            std::this_thread::sleep_for(m.LateDelay() - TimeoutOfLine() + 100ms);
        // The late reply is sent LateDelay after its request. The failed exchange already waited
        // about TimeoutOfLine, and the sleep adds the rest plus 100 ms, so that reply has arrived
        // by now and this exchange must still give kValue.
        const TTransaction good = Exchange(5, dx::cmd::ReadObject, dx::obj::Counter0);
        ASSERT_EQ(good.Status, 0) << dx::StatusMessage(kind, good.Status);
        EXPECT_EQ(dx::ValueOfData(good), kValue);
    }
}

INSTANTIATE_TEST_SUITE_P(Sim, EndToEnd, testing::Values(Line::Udp, Line::PtyQLink, Line::PtyModbus),
                         [](const auto& row) { return LineName(row.param); });

// Every second reply damaged: the good and the bad alternate, counted per module.
TEST(EndToEndFaults, EveryNthReply) {
    dxtest::UseRealDrivers();
    dxsim::VirtualBus bus;
    // SetFault(BadCrc, 2) damages every second reply of this module only, so four identifications
    // give 0, 41, 0, 41. The LAN driver is bound here but never configured.
    bus.AddModule({.address = 5}).SetFault(dxsim::Fault::BadCrc, 2);
    dx::TParamBlock block{};
    dx_lan_set_ip_text(block.data(), kLoopback);
    block[DX_LAN_UDP_PORT] = bus.ServeUdp();
    block[DX_LAN_UDP_TIMEOUT] = kUdpTimeoutMs;
    block[DX_LAN_IP_VERSION] = 4;
    uint32_t handle = 0;
    ASSERT_EQ(dx::BindDriver(kLanKind, handle, block), 0u);
    std::vector<uint8_t> seen;
    for (int i = 0; i < 4; ++i) {
        TTransaction t{5, dx::cmd::Identify, 2};
        dx::TWordBuffer response{};
        dx::ModuleTransaction(kLanKind, handle, t, response);
        seen.push_back(t.Status);
    }
    dx::ReleaseDriver(kLanKind, handle);
    EXPECT_EQ(seen, (std::vector<uint8_t>{0, kTimeoutGarbled, 0, kTimeoutGarbled}));
}

// Register 59 chooses the protocol the module answers in, from the next restart on.
TEST(EndToEndProtocol, SwitchesFromQLinkToModbusAfterRestart) {
    dxtest::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    dxtest::UseRealDrivers();
    dxsim::VirtualBus bus;
    bus.AddModule({.address = 5, .firmware = 300});
    bus.LinkComPort(kCom);
    auto exchange = [](unsigned kind, uint32_t handle, TTransaction t) {
        dx::TWordBuffer response{};
        dx::ModuleTransaction(kind, handle, t, response);
        return t;
    };
    uint32_t handle = 0;
    // The same COM link serves both drivers in turn. The QLink-2 driver is set to 9600 Bd with
    // parity code 0.
    ASSERT_EQ(dx::BindDriver(kSerialKind, handle, {kCom}), 0u);
    ASSERT_EQ(dx::SetDriverConfig(kSerialKind, handle, 9600, 500, 2, 0), 0u);
    // The data follow Reg's layout: register 59 twice, then value 1 twice.
    EXPECT_EQ(exchange(kSerialKind, handle, {5, dx::cmd::WriteRegister, 0, 0, 59, 59, 1, 1}).Status,
              0);
    // A register write takes effect only at the next restart, so the module still answers QLink-2.
    EXPECT_EQ(exchange(kSerialKind, handle, {5, dx::cmd::Identify, 2}).Status, 0); // still QLink-2
    const uint32_t code = dx::kRestartCode;
    EXPECT_EQ(exchange(kSerialKind, handle,
                       {5, dx::cmd::WriteObject, dx::obj::Restart, 0, uint8_t(code),
                        uint8_t(code >> 8), uint8_t(code >> 16), uint8_t(code >> 24)})
                  .Status,
              0);
    // After the restart the module no longer answers QLink-2, and the serial driver sees only
    // silence.
    EXPECT_EQ(exchange(kSerialKind, handle, {5, dx::cmd::Identify, 2}).Status, kTimeout);
    dx::ReleaseDriver(kSerialKind, handle);

    // Rebinding on the same COM number with the Modbus kind speaks to the module in its new
    // protocol. Parity position 0 is used here.
    ASSERT_EQ(dx::BindDriver(kModbusKind, handle, {kCom}), 0u);
    ASSERT_EQ(dx::SetDriverConfig(kModbusKind, handle, 9600, 500, 2, dx::ParityCodeOfPosition(0)),
              0u);
    const TTransaction t = exchange(kModbusKind, handle, {5, dx::cmd::Identify, 2});
    EXPECT_EQ(t.Status, 0) << dx::StatusMessage(kModbusKind, t.Status);
    // Object 2 carries the firmware, so firmware 300 reads as "3.00".
    EXPECT_EQ(Text(t), "3.00");
    dx::ReleaseDriver(kModbusKind, handle);
}

} // namespace
