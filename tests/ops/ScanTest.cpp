// The bus scan end to end: the real driver libraries and the virtual module with several
// modules at different addresses, speeds and parities, on one pseudo-terminal (QLink-2
// and Modbus RTU) and over UDP on 127.0.0.1.
#include <algorithm>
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
#include "SharedLine.h"
#include "TempDir.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using namespace dx;
using namespace dx::ops;
using dxsim::Fault;

constexpr unsigned kCom = 11;
constexpr uint8_t kQLink = 0, kModbus = 1;
constexpr int k600 = 0, k9600 = 4, k38400 = 6, k19200 = 5, k57600 = 7, k115200 = 8;
constexpr uint8_t kEven = 0, kOdd = 1, kNone = 2;

using std::chrono::milliseconds;

// What the scan must make of a module on the bus.
enum class Expect { Listed, Absent, Garbled, Late, Refused, Incomplete };

// A module on the bus: on the line's own virtual bus, or (second) on another one that
// shares the line, for two modules at one address.
struct Placed {
    uint8_t address;
    int model;
    uint16_t firmware;
    uint8_t protocol;
    int speed;
    uint8_t parity;
    Fault fault;
    Expect expect;
    int everyNth = 1;     // the fault hits every Nth reply
    milliseconds late{0}; // LateReply: how late
    bool second = false;  // on the second bus of a shared line
};

struct BusCase {
    const char* name;
    unsigned kind;
    std::vector<Placed> modules;
    std::vector<int> speeds;
    std::vector<int> parities;
    std::vector<uint8_t> foreign = {}; // Modbus RTU devices that are not ours, on a shared line
    bool pace = false;                 // the pseudo-terminal keeps a real line's time
    milliseconds replyDelay{0};        // how long every module of the bus thinks
    milliseconds secondDelay{0};       // the same for the second bus of a shared line
    int scans = 1;                     // scans in a row, each with the same outcome
    bool noisy = false;                // the line's noise note is expected
    // Two modules at one address whose replies need not overlap: on a loaded machine the
    // relay may pass one whole before the other, and the quicker one is then listed beside
    // the address's row, as when one of them answers later.
    bool quickerMayBeListed = false;
};

const BusCase kBuses[] = {
    {"PtyQLink",
     ikSerial,
     {{2, 610, 300, kQLink, k19200, kEven, Fault::None, Expect::Listed},
      {6, 612, 299, kQLink, k115200, kEven, Fault::None, Expect::Listed},
      {9, 614, 300, kQLink, k19200, kEven, Fault::BadCrc, Expect::Garbled},
      {11, 611, 300, kQLink, k115200, kEven, Fault::WrongAddress, Expect::Garbled},
      {13, 613, 300, kQLink, k57600, kEven, Fault::None, Expect::Absent},  // a speed not scanned
      {4, 612, 300, kModbus, k19200, kNone, Fault::None, Expect::Absent}}, // the other protocol
     {k19200, k115200},
     {}},
    {"PtyModbus",
     ikSerialModbus,
     {{3, 610, 300, kModbus, k19200, kNone, Fault::None, Expect::Listed},
      {7, 613, 301, kModbus, k19200, kOdd, Fault::None, Expect::Listed},
      {10, 614, 300, kModbus, k115200, kEven, Fault::None, Expect::Listed},
      {12, 612, 300, kModbus, k19200, kEven, Fault::BadCrc, Expect::Garbled},
      {14, 611, 300, kModbus, k115200, kNone, Fault::WrongAddress, Expect::Garbled},
      {9, 610, 300, kModbus, k19200, kNone, Fault::ShortReply, Expect::Incomplete},
      {5, 612, 300, kQLink, k19200, kEven, Fault::None, Expect::Absent}},
     {k19200, k115200},
     {kEven, kOdd, kNone}},
    {"Udp",
     ikLanConverter,
     {{1, 612, 300, kQLink, k9600, kEven, Fault::None, Expect::Listed},
      {8, 614, 299, kQLink, k9600, kEven, Fault::None, Expect::Listed},
      {12, 610, 300, kQLink, k9600, kEven, Fault::BadCrc, Expect::Garbled},
      {13, 611, 300, kQLink, k9600, kEven, Fault::WrongAddress, Expect::Garbled}},
     {k9600},
     {}},
    // A module 200 ms late at 9600 Bd: its reply spoils a later exchange, and the
    // patient second look finds it.
    {"PtyLate200ms",
     ikSerial,
     {{5, 613, 300, kQLink, k9600, kEven, Fault::LateReply, Expect::Listed, 1, milliseconds(200)},
      {9, 611, 300, kQLink, k9600, kEven, Fault::None, Expect::Listed}},
     {k9600},
     {}},
    {"UdpLate250ms",
     ikLanConverter,
     {{5, 613, 300, kQLink, k9600, kEven, Fault::LateReply, Expect::Listed, 1, milliseconds(250)},
      {12, 611, 300, kQLink, k9600, kEven, Fault::None, Expect::Listed}},
     {k9600},
     {}},
    // Every third and every second reply missing: the identification asks again, and a
    // lost probe is made good by the confirming pass, scan after scan.
    {"PtyEveryThirdMissing",
     ikSerial,
     {{6, 612, 300, kQLink, k9600, kEven, Fault::NoReply, Expect::Listed, 3},
      {10, 610, 300, kQLink, k9600, kEven, Fault::NoReply, Expect::Listed, 2}},
     {k9600},
     {},
     {},
     false,
     {},
     {},
     6},
    // Two modules at one address spoil each other's replies; a third one is found.
    {"TwoAtOneAddress",
     ikSerial,
     {{4, 612, 300, kQLink, k19200, kEven, Fault::None, Expect::Garbled},
      {4, 614, 300, kQLink, k19200, kEven, Fault::None, Expect::Garbled, 1, {}, true},
      {7, 610, 300, kQLink, k19200, kEven, Fault::None, Expect::Listed, 1, {}, true}},
     {k19200},
     {},
     {},
     false,
     {},
     {},
     1,
     false,
     true},
    {"ForeignModbusDevice",
     ikSerialModbus,
     {{3, 611, 300, kModbus, k19200, kNone, Fault::None, Expect::Listed}},
     {k19200},
     {kNone},
     {8}},
    // A reply so late that it spans several waits, paced as a real line: it names its
    // sender, and that address is asked again patiently, not the one it fell into.
    {"PtyLateSpanningWaits",
     ikSerial,
     {{5, 613, 300, kQLink, k9600, kEven, Fault::LateReply, Expect::Listed, 1, milliseconds(305)},
      {9, 611, 300, kQLink, k9600, kEven, Fault::None, Expect::Listed}},
     {k9600},
     {},
     {},
     true,
     milliseconds(5)},
    {"PtyModbusLateSpanningWaits",
     ikSerialModbus,
     {{5, 613, 300, kModbus, k19200, kNone, Fault::LateReply, Expect::Listed, 1, milliseconds(230)},
      {12, 611, 300, kModbus, k19200, kNone, Fault::None, Expect::Listed}},
     {k19200},
     {kNone},
     {},
     true,
     milliseconds(5)},
    // Replies that come after the wait, damaged or cut short: the row is the sender's,
    // and the healthy module, as late, is found.
    {"PtyDamagedAfterTheWait",
     ikSerial,
     {{5, 613, 300, kQLink, k9600, kEven, Fault::BadCrc, Expect::Garbled},
      {8, 610, 300, kQLink, k9600, kEven, Fault::ShortReply, Expect::Incomplete},
      {12, 611, 300, kQLink, k9600, kEven, Fault::None, Expect::Listed}},
     {k9600},
     {},
     {},
     false,
     milliseconds(50)},
    {"UdpDamagedAfterTheWait",
     ikLanConverter,
     {{5, 613, 300, kQLink, k9600, kEven, Fault::BadCrc, Expect::Garbled},
      {12, 611, 300, kQLink, k9600, kEven, Fault::None, Expect::Listed}},
     {k9600},
     {},
     {},
     false,
     milliseconds(80)},
    // Two modules at one address, one 50 ms after the other: two good replies to one
    // request. The quick one is listed, and the row beside it says there are two; the
    // module beside them on the slow bus is found.
    {"TwoAtOneAddressOneDelayed",
     ikSerial,
     {{4, 612, 300, kQLink, k19200, kEven, Fault::None, Expect::Listed},
      {4, 614, 300, kQLink, k19200, kEven, Fault::None, Expect::Garbled, 1, {}, true},
      {7, 610, 300, kQLink, k19200, kEven, Fault::None, Expect::Listed, 1, {}, true}},
     {k19200},
     {},
     {},
     false,
     {},
     milliseconds(50)},
    {"UdpLateBesideTheNextModule",
     ikLanConverter,
     {{5, 613, 300, kQLink, k9600, kEven, Fault::LateReply, Expect::Listed, 1, milliseconds(250)},
      {7, 611, 300, kQLink, k9600, kEven, Fault::None, Expect::Listed}},
     {k9600},
     {}},
    // Late modules at the end of the range: the scan waits for them after the last address.
    {"PtyLateAtTheEndOfTheRange",
     ikSerial,
     {{5, 613, 300, kQLink, k9600, kEven, Fault::LateReply, Expect::Listed, 1, milliseconds(400)},
      {15, 611, 300, kQLink, k9600, kEven, Fault::LateReply, Expect::Listed, 1, milliseconds(250)}},
     {k9600},
     {}},
    // A line that chatters after a request to 5: a note about the line, no rows, the
    // healthy module found. False starts carry 5's reply among them.
    {"PtyFloodBesideAHealthyModule",
     ikSerial,
     {{5, 613, 300, kQLink, k19200, kEven, Fault::Flood, Expect::Absent, 1, milliseconds(300)},
      {9, 611, 300, kQLink, k19200, kEven, Fault::None, Expect::Listed}},
     {k19200},
     {},
     {},
     false,
     {},
     {},
     1,
     true},
    {"PtyTrickleBesideAHealthyModule",
     ikSerial,
     {{5, 613, 300, kQLink, k19200, kEven, Fault::Trickle, Expect::Absent, 1, milliseconds(300)},
      {9, 611, 300, kQLink, k19200, kEven, Fault::None, Expect::Listed}},
     {k19200},
     {},
     {},
     false,
     {},
     {},
     1,
     true},
    {"PtyFalseStartsBesideAHealthyModule",
     ikSerial,
     {{5, 613, 300, kQLink, k19200, kEven, Fault::FalseStarts, Expect::Listed, 1,
       milliseconds(300)},
      {9, 611, 300, kQLink, k19200, kEven, Fault::None, Expect::Listed}},
     {k19200},
     {},
     {},
     false,
     {},
     {},
     1,
     true},
};

using Row =
    std::tuple<int, int, int, std::string, std::string>; // address, speed, parity, name, version

class ScanEndToEnd : public ::testing::TestWithParam<BusCase> {
  protected:
    ScanEndToEnd() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        UseRealDrivers();
        const BusCase& c = GetParam();
        bool shared = !c.foreign.empty();
        for (const Placed& p : c.modules) {
            shared = shared || p.second;
            auto& m = (p.second ? second : bus)
                          .AddModule({.address = p.address,
                                      .model = p.model,
                                      .firmware = p.firmware,
                                      .protocol = p.protocol,
                                      .speedCode = static_cast<uint8_t>(p.speed),
                                      .parity = p.parity});
            if (p.fault != Fault::None) m.SetFault(p.fault, p.everyNth);
            if (p.late.count() > 0) m.SetLateDelay(p.late);
        }
        bus.PaceLine(c.pace);
        bus.SetReplyDelay(c.replyDelay);
        second.SetReplyDelay(c.secondDelay);
        spec.kind = c.kind;
        if (c.kind == ikLanConverter) {
            spec.ipAddress = "127.0.0.1";
            spec.udpPort = bus.ServeUdp();
        } else if (shared) {
            line = std::make_unique<SharedLine>(kCom);
            line->Join(bus);
            line->Join(second);
            for (uint8_t address : c.foreign)
                line->Join(ForeignModbusDevice(address));
            line->Start();
            spec.comPort = kCom;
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

    void ScanOnce();

    TempDir dir;
    dxsim::VirtualBus bus, second;
    std::unique_ptr<SharedLine> line; // declared after the buses: ends first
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
    for (int scan = 0; scan < c.scans; ++scan) {
        SCOPED_TRACE("scan " + std::to_string(scan + 1) + " of " + std::to_string(c.scans));
        ScanOnce();
    }
}

void ScanEndToEnd::ScanOnce() {
    const BusCase& c = GetParam();
    std::vector<ScanProgress> steps;
    size_t told = 0;
    ScanListener listener;
    listener.step = [&](const ScanProgress& p) { steps.push_back(p); };
    listener.found = [&](const ScanHit&) { ++told; };
    const ScanResult result = ScanBus(spec, plan, listener, stop);

    ASSERT_EQ(result.end, ScanEnd::Finished) << result.failure.text;
    // Noise is a note about the line, never rows.
    EXPECT_EQ(!result.noiseAround.empty(), c.noisy) << NoiseText(result.noiseAround);
    std::set<Row> expected, got;
    using Unidentified = std::tuple<int, int, int, std::string>; // address, speed, parity, key
    std::set<Unidentified> expectedRows, gotRows;
    auto key = [](Expect e) {
        switch (e) {
        case Expect::Garbled:
            return TroubleKey(ScanTrouble::Garbled);
        case Expect::Late:
            return TroubleKey(ScanTrouble::Late);
        case Expect::Refused:
            return TroubleKey(ScanTrouble::Refused);
        default:
            return TroubleKey(ScanTrouble::Incomplete);
        }
    };
    for (const Placed& p : c.modules) {
        const int parity = plan.modbus ? p.parity : -1;
        if (p.expect == Expect::Listed)
            expected.emplace(p.address, p.speed, parity, "DX-" + std::to_string(p.model),
                             Version(p.firmware));
        else if (p.expect != Expect::Absent)
            expectedRows.emplace(p.address, p.speed, parity, key(p.expect));
    }
    for (uint8_t address : c.foreign)
        expectedRows.emplace(address, c.speeds.front(), c.parities.front(),
                             TroubleKey(ScanTrouble::Refused));
    for (const ScanHit& h : result.found)
        got.emplace(h.address, h.speedPosition, h.parityPosition, h.name, h.version);
    for (const ScanUnidentified& u : result.unidentified)
        gotRows.emplace(u.address, u.speedPosition, u.parityPosition, TroubleKey(u.trouble));
    const size_t distinct = got.size();
    if (c.quickerMayBeListed)
        std::erase_if(got, [&](const auto& hit) {
            return !expected.count(hit) &&
                   std::any_of(expectedRows.begin(), expectedRows.end(), [&](const auto& row) {
                       return std::get<0>(row) == std::get<0>(hit);
                   });
        });
    EXPECT_EQ(got, expected);
    EXPECT_EQ(gotRows, expectedRows);
    EXPECT_EQ(result.found.size(), distinct); // none twice
    EXPECT_EQ(result.unidentified.size(), gotRows.size());
    EXPECT_EQ(told, result.found.size());
    for (const ScanHit& h : result.found)
        EXPECT_EQ(h.firmware, std::stoi(h.version.substr(0, 1) + h.version.substr(2)));

    // Progress: every combination once, in order, each with the wait of its speed and the
    // margin of the line: a pseudo-terminal's small one, the unknown one over UDP. Then
    // the confirming pass, over the addresses that nothing settled.
    const WaitMargin margin = MarginOfLine(spec);
    EXPECT_EQ(margin, c.kind == ikLanConverter ? kUnknownAdapterMargin : kPseudoTerminalMargin);
    const size_t total = ScanSize(plan);
    EXPECT_EQ(total, 16 * c.speeds.size() * std::max<size_t>(1, c.parities.size()));
    ASSERT_GE(steps.size(), total);
    EXPECT_EQ(result.asked, total);
    EXPECT_EQ(result.confirmAsked, steps.size() - total);
    EXPECT_GT(result.confirmAsked, 0u);
    // Its cost is added to the total as each confirming pass begins.
    EXPECT_EQ(steps.back().total, steps.size());
    for (size_t i = total; i < steps.size(); ++i) {
        EXPECT_TRUE(steps[i].confirming);
        EXPECT_EQ(steps[i].done, i);
        EXPECT_GE(steps[i].total, steps[i - 1].total);
        EXPECT_LE(steps[i].address, plan.last);
    }
    steps.resize(total);
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_FALSE(steps[i].confirming);
        EXPECT_EQ(steps[i].done, i);
        EXPECT_EQ(steps[i].total, total);
        EXPECT_EQ(steps[i].address, i % 16);
        EXPECT_EQ(steps[i].wait,
                  ChosenScanWait(plan.modbus, SpeedOfPosition(steps[i].speedPosition),
                                 std::chrono::milliseconds(0), margin));
    }
}

INSTANTIATE_TEST_SUITE_P(Scan, ScanEndToEnd, testing::ValuesIn(kBuses),
                         [](const auto& row) { return std::string(row.param.name); });

// The clean buses: every module answers at once, so the stop is after its own address.
class ScanStop : public ScanEndToEnd {};

TEST_P(ScanStop, StopsWithinOneExchangeAndKeepsWhatItFound) {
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

INSTANTIATE_TEST_SUITE_P(Scan, ScanStop, testing::Values(kBuses[0], kBuses[1], kBuses[2]),
                         [](const auto& row) { return std::string(row.param.name); });

// The likely speeds first: the configured one, then 9600, 19200, 115200, 38400, 57600,
// 4800, 2400, 1200, 600; even, none, odd.
TEST(ScanOrder, LikelySpeedsAndParitiesFirst) {
    const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        std::vector<int> chosen;
        int configured;
        std::vector<int> order;
    };
    for (const Case& c :
         {Case{all, k9600, {4, 5, 8, 6, 7, 3, 2, 1, 0}},
          Case{all, k38400, {6, 4, 5, 8, 7, 3, 2, 1, 0}},
          Case{all, k600, {0, 4, 5, 8, 6, 7, 3, 2, 1}}, Case{{0, 8, 4}, k19200, {4, 8, 0}},
          Case{{7}, k9600, {7}}, Case{{}, k9600, {}}})
        EXPECT_EQ(LikelySpeedOrder(c.chosen, c.configured), c.order) << c.configured;
    EXPECT_EQ(LikelyParityOrder({kEven, kOdd, kNone}), (std::vector<int>{kEven, kNone, kOdd}));
    EXPECT_EQ(LikelyParityOrder({kOdd, kNone}), (std::vector<int>{kNone, kOdd}));
}

// An all-speed scan in the likely order: the module at the configured 9600 Bd appears
// within the first pass; with the first-speed stop the scan ends after that pass, and
// the LAN converter makes one pass of any number of speeds.
TEST(ScanOrder, ModuleAtTheLikelySpeedComesFirstAndTheFirstSpeedStopEndsThere) {
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    UseRealDrivers();
    dxsim::VirtualBus bus;
    bus.AddModule({.address = 3, .model = 612, .speedCode = k9600});
    bus.LinkComPort(kCom);
    const uint16_t udpPort = bus.ServeUdp();
    const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* name;
        unsigned kind;
        bool firstSpeedOnly;
        size_t asked; // combinations asked in the end
    };
    for (const Case& c : {Case{"serial, first speed", ikSerial, true, 8},
                          Case{"LAN, every speed asked for", ikLanConverter, false, 8}}) {
        ConnectionSpec spec;
        spec.kind = c.kind;
        spec.comPort = kCom;
        spec.udpPort = udpPort;
        ScanPlan plan;
        plan.first = 0;
        plan.last = 7;
        plan.speedPositions = LikelySpeedOrder(all, k9600);
        plan.firstSpeedOnly = c.firstSpeedOnly;
        size_t askedWhenFound = 0, asked = 0;
        ScanListener listener;
        listener.step = [&](const ScanProgress& p) { asked = p.done + 1; };
        listener.found = [&](const ScanHit&) { askedWhenFound = asked; };
        std::atomic<bool> stop{false};
        const ScanResult result = ScanBus(spec, plan, listener, stop);
        EXPECT_EQ(result.end, ScanEnd::Finished) << c.name << result.failure.text;
        ASSERT_EQ(result.found.size(), 1u) << c.name;
        EXPECT_EQ(result.found.front().address, 3) << c.name;
        EXPECT_EQ(askedWhenFound, 4u) << c.name; // in the first pass, at its own address
        EXPECT_EQ(result.asked, c.asked) << c.name;
        EXPECT_EQ(result.stoppedAtFirstSpeed, c.firstSpeedOnly) << c.name;
    }
}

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
