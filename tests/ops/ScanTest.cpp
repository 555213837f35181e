// The bus scan end to end: the real driver libraries and the virtual module with several
// modules at different addresses, speeds and parities, on one pseudo-terminal (QLink-2
// and Modbus RTU) and over UDP on 127.0.0.1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/file.h>
#include <tuple>
#include <unistd.h>

#include "ComPortMap.h"
#include "DriverCodes.h"
#include "LineSettings.h"
#include "Scan.h"
#include "ScanTiming.h"
#include "TempDir.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using namespace dx;
using namespace dx::ops;
using dxsim::Fault;

constexpr unsigned kCom = 11;
constexpr uint8_t kQLink = 0, kModbus = 1;
constexpr int k9600 = 4, k19200 = 5, k57600 = 7, k115200 = 8;
constexpr uint8_t kEven = 0, kOdd = 1, kNone = 2;

// A module on the bus, and whether the scan must list it.
struct Placed {
    uint8_t address;
    int model;
    uint16_t firmware;
    uint8_t protocol;
    int speed;
    uint8_t parity;
    Fault fault;
    bool listed;
};

struct BusCase {
    const char* name;
    unsigned kind;
    std::vector<Placed> modules;
    std::vector<int> speeds;
    std::vector<int> parities;
};

const BusCase kBuses[] = {
    {"PtyQLink",
     ikSerial,
     {{2, 610, 300, kQLink, k19200, kEven, Fault::None, true},
      {6, 612, 299, kQLink, k115200, kEven, Fault::None, true},
      {9, 614, 300, kQLink, k19200, kEven, Fault::BadCrc, false},
      {11, 611, 300, kQLink, k115200, kEven, Fault::WrongAddress, false},
      {13, 613, 300, kQLink, k57600, kEven, Fault::None, false},  // a speed not scanned
      {4, 612, 300, kModbus, k19200, kNone, Fault::None, false}}, // the other protocol
     {k19200, k115200},
     {}},
    {"PtyModbus",
     ikSerialModbus,
     {{3, 610, 300, kModbus, k19200, kNone, Fault::None, true},
      {7, 613, 301, kModbus, k19200, kOdd, Fault::None, true},
      {10, 614, 300, kModbus, k115200, kEven, Fault::None, true},
      {12, 612, 300, kModbus, k19200, kEven, Fault::BadCrc, false},
      {14, 611, 300, kModbus, k115200, kNone, Fault::WrongAddress, false},
      {9, 610, 300, kModbus, k19200, kNone, Fault::ShortReply, false}, // never a whole reply
      {5, 612, 300, kQLink, k19200, kEven, Fault::None, false}},
     {k19200, k115200},
     {kEven, kOdd, kNone}},
    {"Udp",
     ikLanConverter,
     {{1, 612, 300, kQLink, k9600, kEven, Fault::None, true},
      {8, 614, 299, kQLink, k9600, kEven, Fault::None, true},
      {12, 610, 300, kQLink, k9600, kEven, Fault::BadCrc, false},
      {13, 611, 300, kQLink, k9600, kEven, Fault::WrongAddress, false}},
     {k9600},
     {}},
};

using Row =
    std::tuple<int, int, int, std::string, std::string>; // address, speed, parity, name, version

class ScanEndToEnd : public ::testing::TestWithParam<BusCase> {
  protected:
    ScanEndToEnd() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        UseRealDrivers();
        const BusCase& c = GetParam();
        for (const Placed& p : c.modules) {
            auto& m = bus.AddModule({.address = p.address,
                                     .model = p.model,
                                     .firmware = p.firmware,
                                     .protocol = p.protocol,
                                     .speedCode = static_cast<uint8_t>(p.speed),
                                     .parity = p.parity});
            if (p.fault != Fault::None) m.SetFault(p.fault);
        }
        spec.kind = c.kind;
        if (c.kind == ikLanConverter) {
            spec.ipAddress = "127.0.0.1";
            spec.udpPort = bus.ServeUdp();
        } else {
            bus.LinkComPort(kCom);
            spec.comPort = kCom;
        }
        plan.modbus = c.kind == ikSerialModbus;
        plan.first = 0;
        plan.last = 15;
        plan.speedPositions = c.speeds;
        plan.parityPositions = c.parities;
    }

    TempDir dir;
    dxsim::VirtualBus bus;
    ConnectionSpec spec;
    ScanPlan plan;
    std::atomic<bool> stop{false};
};

std::string Version(uint16_t firmware) {
    return std::to_string(firmware / 100) + "." + std::to_string(firmware / 10 % 10) +
           std::to_string(firmware % 10);
}

TEST_P(ScanEndToEnd, FindsEveryModuleWithItsNameAndVersionAndInventsNone) {
    const BusCase& c = GetParam();
    std::vector<ScanProgress> steps;
    size_t told = 0;
    ScanListener listener;
    listener.step = [&](const ScanProgress& p) { steps.push_back(p); };
    listener.found = [&](const ScanHit&) { ++told; };
    const ScanResult result = ScanBus(spec, plan, listener, stop);

    ASSERT_EQ(result.end, ScanEnd::Finished) << result.failure.text;
    std::set<Row> expected, got;
    for (const Placed& p : c.modules)
        if (p.listed)
            expected.emplace(p.address, p.speed, plan.modbus ? p.parity : -1,
                             "DX-" + std::to_string(p.model), Version(p.firmware));
    for (const ScanHit& h : result.found)
        got.emplace(h.address, h.speedPosition, h.parityPosition, h.name, h.version);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(result.found.size(), got.size()); // none twice
    EXPECT_EQ(told, result.found.size());
    for (const ScanHit& h : result.found)
        EXPECT_EQ(h.firmware, std::stoi(h.version.substr(0, 1) + h.version.substr(2)));

    // Progress: every combination once, in order, each with the wait of its speed.
    const size_t total = ScanSize(plan);
    EXPECT_EQ(total, 16 * c.speeds.size() * std::max<size_t>(1, c.parities.size()));
    ASSERT_EQ(steps.size(), total);
    EXPECT_EQ(result.asked, total);
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].done, i);
        EXPECT_EQ(steps[i].total, total);
        EXPECT_EQ(steps[i].address, i % 16);
        EXPECT_EQ(steps[i].wait,
                  ChosenScanWait(plan.modbus, SpeedOfPosition(steps[i].speedPosition),
                                 std::chrono::milliseconds(0)));
    }
}

TEST_P(ScanEndToEnd, StopsWithinOneExchangeAndKeepsWhatItFound) {
    ScanListener listener;
    listener.found = [&](const ScanHit&) { stop = true; };
    const ScanResult result = ScanBus(spec, plan, listener, stop);
    EXPECT_EQ(result.end, ScanEnd::Stopped);
    ASSERT_EQ(result.found.size(), 1u);
    // The address that answered was the last one asked.
    const ScanHit& hit = result.found.front();
    const size_t parities = std::max<size_t>(1, plan.parityPositions.size());
    size_t pass = 0;
    while (plan.speedPositions[pass / parities] != hit.speedPosition ||
           (plan.modbus && plan.parityPositions[pass % parities] != hit.parityPosition))
        ++pass;
    EXPECT_EQ(result.asked, pass * 16 + hit.address + 1);
}

INSTANTIATE_TEST_SUITE_P(Scan, ScanEndToEnd, testing::ValuesIn(kBuses),
                         [](const auto& row) { return std::string(row.param.name); });

// A module that answers after the scan's short wait: its late reply spoils the next
// exchange, and the second, patient look at the silent addresses before finds it.
TEST(ScanLine, ModuleThatAnswersLateIsFoundOnASecondLook) {
    UseRealDrivers();
    dxsim::VirtualBus bus;
    const auto wait = ChosenScanWait(false, 9600, std::chrono::milliseconds(0));
    auto& slow = bus.AddModule({.address = 5, .model = 613});
    slow.SetFault(Fault::LateReply);
    slow.SetLateDelay(wait * 3 / 2); // lands in one of the next two exchanges
    bus.AddModule({.address = 9, .model = 611});
    ConnectionSpec spec;
    spec.kind = ikLanConverter;
    spec.udpPort = bus.ServeUdp();
    ScanPlan plan;
    plan.first = 0;
    plan.last = 15;
    plan.speedPositions = {k9600};
    std::atomic<bool> stop{false};
    const ScanResult result = ScanBus(spec, plan, {}, stop);
    ASSERT_EQ(result.end, ScanEnd::Finished) << result.failure.text;
    std::set<std::pair<int, std::string>> got;
    for (const ScanHit& h : result.found)
        got.emplace(h.address, h.name);
    EXPECT_EQ(got, (std::set<std::pair<int, std::string>>{{5, "DX-613"}, {9, "DX-611"}}));
    EXPECT_EQ(result.asked, 16u);
}

// A line that cannot be opened ends the scan before any request, with the driver's text.
TEST(ScanLine, LineThatCannotOpenStopsAtOnceWithItsText) {
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    UseRealDrivers();
    dxsim::VirtualBus bus;
    bus.LinkComPort(kCom);
    // Another program holds the port, locking it as our drivers do.
    const int other = ::open(bus.ServePty().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ASSERT_FALSE(dxports::LinkPort(dxports::ComPortName(12), dir / "no-such-device"));

    struct Case {
        const char* name;
        unsigned kind;
        uint16_t comPort;
        const char* ip;
        uint32_t code;
    };
    const Case cases[] = {
        {"busy", ikSerial, kCom, "", dxdrv::code::PortBusy},
        {"busy, Modbus", ikSerialModbus, kCom, "", dxdrv::code::PortBusy},
        {"missing", ikSerial, 12, "", dxdrv::code::PortMissing},
        {"no device for the number", ikSerialModbus, 200, "", dxdrv::code::PortNotMapped},
        {"bad LAN address", ikLanConverter, 0, "300.1.2.3", dxdrv::code::BadIpAddress},
    };
    for (const Case& c : cases) {
        ConnectionSpec spec;
        spec.kind = c.kind;
        spec.comPort = c.comPort;
        spec.ipAddress = c.ip;
        spec.udpPort = 5000;
        ScanPlan plan;
        plan.modbus = c.kind == ikSerialModbus;
        plan.speedPositions = {k115200};
        plan.parityPositions = {kNone};
        std::atomic<bool> stop{false};
        size_t steps = 0;
        ScanListener listener;
        listener.step = [&](const ScanProgress&) { ++steps; };
        const ScanResult result = ScanBus(spec, plan, listener, stop);
        EXPECT_EQ(result.end, ScanEnd::Failed) << c.name;
        EXPECT_TRUE(result.notOpened) << c.name;
        EXPECT_EQ(result.failure.status, c.code) << c.name;
        EXPECT_FALSE(result.failure.text.empty()) << c.name; // the driver's own
        EXPECT_EQ(result.asked, 0u) << c.name;
        EXPECT_EQ(steps, 0u) << c.name;
    }
    ::close(other);
}

// The wait covers the line's own time at every speed, in both protocols, and the user
// can raise it but not cut it below that.
TEST(ScanWait, CoversTheLinesTimeAndOnlyRises) {
    using namespace std::chrono;
    for (bool modbus : {false, true}) {
        milliseconds slower{milliseconds::max()};
        for (int32_t speed : kSpeedTable) {
            const ScanWaitParts p = ScanWaitOf(modbus, static_cast<uint32_t>(speed));
            const auto wire = microseconds((modbus ? 14 + 16 : 12 + 14) * 11'000'000ll / speed);
            EXPECT_GE(p.request + p.reply, wire) << speed;
            EXPECT_GE(p.total, ceil<milliseconds>(wire + kModuleReplyDelay + kWaitMarginFixed));
            EXPECT_EQ(p.silences.count() > 0, modbus);
            EXPECT_LT(p.total, slower) << speed; // a faster line waits less
            slower = p.total;
            EXPECT_EQ(ChosenScanWait(modbus, speed, milliseconds(1)), p.total);
            EXPECT_EQ(ChosenScanWait(modbus, speed, seconds(2)), seconds(2));
            EXPECT_EQ(ChosenScanWait(modbus, speed, seconds(100)), kMaxScanWait);
        }
    }
}

} // namespace
} // namespace dxtest
