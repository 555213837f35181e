// The module model on its own: what it answers to each request, and what its inputs,
// outputs, counters, status register and registers do over time.
#include <gtest/gtest.h>

#include <vector>

#include "CommandCodes.h"
#include "ModuleStatus.h"
#include "VirtualModule.h"

namespace {

using dxsim::ModuleSetup;
using dxsim::Request;
using dxsim::VirtualModule;
namespace ms = dx::module_status;
namespace sb = dxsim::status_bit;
using Data = std::array<uint8_t, 5>;

// Every request goes to address 1, which a default ModuleSetup answers to.
Request Req(uint8_t command, uint8_t object, Data d = {}) {
    return Request{1, command, object, d};
}
// D0 is 0 and the value follows least significant byte first: 115200 (0x1C200) becomes {0, 0x00,
// 0xC2, 0x01, 0x00}.
Data Value(uint32_t v) {
    return {0, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
// The four characters become D1..D4, and D0 is 0.
Data Chars(const char* four) {
    return {0, uint8_t(four[0]), uint8_t(four[1]), uint8_t(four[2]), uint8_t(four[3])};
}
// A register request carries the number twice (D1, D2) and the value twice (D3, D4). BadValues
// shows that copies which differ, such as {0, 63, 62, 0, 0}, are refused.
Data Reg(uint8_t r, uint8_t v = 0) {
    return {0, r, r, v, v};
}
// The constant is used only as given; WrongRestartCode flips one bit of it to get a code the
// module refuses.
constexpr uint32_t kCode = dx::kRestartCode;

struct Exchange {
    Request request;
    uint8_t status;
    // Compared whole with Reply::data, so a refused request must answer all zeros.
    Data data; // expected D0..D4
};

struct ScriptCase {
    const char* name;
    // Designated initialisers leave every other field at ModuleSetup's defaults.
    ModuleSetup setup;
    uint8_t physicalInputs;
    std::vector<Exchange> script;
};

// Every row of the command table, and every way to be refused. Each case starts from
// a freshly powered module.
const ScriptCase kScripts[] = {
    {"IdentifyName",
     {.model = 612},
     0,
     {{Req(200, 0), ms::Ok, Chars("DX-6")},
      {Req(200, 1), ms::Ok, Chars("12  ")},
      {Req(200, 2), ms::Ok, Chars("3.00")}}},
    {"IdentifyVersion299",
     {.model = 614, .firmware = 299},
     0,
     {{Req(200, 1), ms::Ok, Chars("14  ")}, {Req(200, 2), ms::Ok, Chars("2.99")}}},
    {"IdentifyUnknownObject", {}, 0, {{Req(200, 3), ms::UnknownObject, {}}}},
    {"ReadInputs", {}, 0x0B, {{Req(0, 64), ms::Ok, Value(0x0B)}}},
    {"InputsNegatedByRegister33",
     {},
     0x0B,
     {{Req(103, 0, Reg(33, 0x06)), ms::Ok, {}}, {Req(0, 64), ms::Ok, Value(0x0D)}}},
    {"WriteOutputs", {}, 0, {{Req(1, 64, Value(0x0A)), ms::Ok, {}}}},
    {"PresetAndReadCounter",
     {},
     0,
     {{Req(1, 81, Value(115200)), ms::Ok, {}},
      {Req(0, 81), ms::Ok, {0, 0x00, 0xC2, 0x01, 0x00}},
      {Req(0, 80), ms::Ok, {}},
      {Req(1, 83, Value(0xFFFFFFFF)), ms::Ok, {}},
      {Req(0, 83), ms::Ok, {0, 0xFF, 0xFF, 0xFF, 0xFF}}}},
    {"CounterRunStates",
     {},
     0,
     {{Req(0, 112), ms::Ok, {}},
      {Req(1, 112, Value(0x05)), ms::Ok, {}},
      {Req(0, 112), ms::Ok, Value(0x05)},
      {Req(1, 112, Value(0xF3)), ms::Ok, {}},
      {Req(0, 112), ms::Ok, Value(0x03)}}},
    {"ClearCounters",
     {},
     0,
     {{Req(1, 80, Value(7)), ms::Ok, {}},
      {Req(1, 81, Value(8)), ms::Ok, {}},
      {Req(1, 83, Value(9)), ms::Ok, {}},
      {Req(1, 113, Value(0x09)), ms::Ok, {}},
      {Req(0, 80), ms::Ok, {}},
      {Req(0, 81), ms::Ok, Value(8)},
      {Req(0, 83), ms::Ok, {}}}},
    {"StatusPowerUpThenClear",
     {},
     0,
     {{Req(100, 0), ms::Ok, Value(sb::PWR)}, {Req(101, 0), ms::Ok, {}}, {Req(100, 0), ms::Ok, {}}}},
    {"RegisterDefaults",
     {.address = 5, .speedCode = 6, .parity = 2},
     0,
     {{Req(102, 0, Reg(63)), ms::Ok, Reg(63, 5)},
      {Req(102, 0, Reg(62)), ms::Ok, Reg(62, 6)},
      {Req(102, 0, Reg(60)), ms::Ok, Reg(60, 2)},
      {Req(102, 0, Reg(59)), ms::Ok, Reg(59, 0)},
      {Req(102, 0, Reg(52)), ms::Ok, Reg(52, 0)}}},
    {"RegisterWriteReadsBackAtOnce",
     {},
     0,
     {{Req(103, 0, Reg(43, 0x9C)), ms::Ok, {}},
      {Req(102, 0, Reg(43)), ms::Ok, Reg(43, 0x9C)},
      {Req(103, 0, Reg(63, 77)), ms::Ok, {}},
      {Req(102, 0, Reg(63)), ms::Ok, Reg(63, 77)}}},
    {"ModbusFromFirmware300",
     {.firmware = 300},
     0,
     {{Req(103, 0, Reg(59, 1)), ms::Ok, {}}, {Req(102, 0, Reg(59)), ms::Ok, Reg(59, 1)}}},
    {"RestartSetsPwrAndRst",
     {},
     0,
     {{Req(101, 0), ms::Ok, {}},
      {Req(1, 255, Value(kCode)), ms::Ok, {}},
      {Req(100, 0), ms::Ok, Value(sb::PWR | sb::RST)}}},
    {"WrongRestartCode",
     {},
     0,
     {{Req(101, 0), ms::Ok, {}},
      {Req(1, 255, Value(kCode ^ 0x100)), ms::BadRestartCode, {}},
      {Req(1, 255, {}), ms::BadRestartCode, {}},
      {Req(100, 0), ms::Ok, {}}}},
    {"UnknownCommands",
     {},
     0,
     {{Req(2, 64), ms::UnknownCommand, {}},
      {Req(99, 0), ms::UnknownCommand, {}},
      {Req(104, 0, Reg(63)), ms::UnknownCommand, {}},
      {Req(255, 0), ms::UnknownCommand, {}}}},
    {"UnknownObjects",
     {},
     0x0F,
     {{Req(0, 65), ms::UnknownObject, {}},
      {Req(0, 84), ms::UnknownObject, {}},
      {Req(0, 113), ms::UnknownObject, {}},
      {Req(0, 255), ms::UnknownObject, {}},
      {Req(1, 0, Value(1)), ms::UnknownObject, {}},
      {Req(1, 114, Value(1)), ms::UnknownObject, {}},
      {Req(100, 1), ms::UnknownObject, {}},
      {Req(101, 1), ms::UnknownObject, {}},
      {Req(102, 1, Reg(63)), ms::UnknownObject, {}},
      {Req(103, 1, Reg(33, 1)), ms::UnknownObject, {}}}},
    {"UnknownRegisters",
     {},
     0,
     {{Req(102, 0, Reg(31)), ms::UnknownRegister, {}},
      {Req(102, 0, Reg(44)), ms::UnknownRegister, {}},
      {Req(102, 0, Reg(53)), ms::UnknownRegister, {}},
      {Req(102, 0, Reg(61)), ms::UnknownRegister, {}},
      {Req(102, 0, Reg(64)), ms::UnknownRegister, {}},
      {Req(103, 0, Reg(0, 1)), ms::UnknownRegister, {}}}},
    {"BadValues",
     {.firmware = 299},
     0,
     {{Req(103, 0, Reg(62, 9)), ms::BadValue, {}},
      {Req(103, 0, Reg(60, 3)), ms::BadValue, {}},
      {Req(103, 0, Reg(59, 2)), ms::BadValue, {}},
      {Req(103, 0, Reg(59, 1)), ms::BadValue, {}}, // no Modbus before firmware 3.00
      {Req(103, 0, {0, 33, 33, 1, 2}), ms::BadValue, {}},
      {Req(102, 0, {0, 63, 62, 0, 0}), ms::BadValue, {}},
      {Req(102, 0, Reg(62)), ms::Ok, Reg(62, 4)},
      {Req(102, 0, Reg(59)), ms::Ok, Reg(59, 0)}}},
};

class Script : public testing::TestWithParam<ScriptCase> {};

// Each case builds its own module from its setup, so no state carries over between cases.
TEST_P(Script, AnswersAsTheTableSays) {
    const ScriptCase& c = GetParam();
    VirtualModule m(c.setup);
    m.SetInputs(c.physicalInputs);
    for (size_t i = 0; i < c.script.size(); ++i) {
        const Exchange& e = c.script[i];
        const dxsim::Reply r = m.Handle(e.request);
        EXPECT_EQ(r.status, e.status) << "exchange " << i;
        EXPECT_EQ(r.data, e.data) << "exchange " << i;
    }
    // Every exchange counts as a request, refused ones included.
    EXPECT_EQ(m.Requests(), c.script.size());
}

// The row name becomes the test name, so each must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Module, Script, testing::ValuesIn(kScripts),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Module, RejectsImpossibleSetups) {
    // Models outside 610..614, Modbus before firmware 300 and speed code 9 make the constructor
    // throw std::invalid_argument.
    EXPECT_THROW(VirtualModule({.model = 609}), std::invalid_argument);
    EXPECT_THROW(VirtualModule({.model = 615}), std::invalid_argument);
    EXPECT_THROW(VirtualModule({.firmware = 299, .protocol = 1}), std::invalid_argument);
    EXPECT_THROW(VirtualModule({.speedCode = 9}), std::invalid_argument);
    EXPECT_NO_THROW(VirtualModule({.model = 614, .firmware = 300, .protocol = 1, .parity = 2}));
}

TEST(Module, NegationsApplyToInputsAndOutputs) {
    struct Row {
        uint8_t value, negation, expected;
    };
    // The reported value is the value XOR the negation, limited to four lines. For example, 0x3 ^
    // 0x6 = 0x5, and the 0xF0 mask touches no line, so 0xF stays 0xF.
    for (const Row& row : {Row{0x0, 0x0, 0x0}, Row{0x5, 0x0, 0x5}, Row{0x5, 0xF, 0xA},
                           Row{0x3, 0x6, 0x5}, Row{0xF, 0xF0, 0xF}}) {
        VirtualModule m({});
        ASSERT_EQ(m.SetRegister(33, row.negation), ms::Ok);
        ASSERT_EQ(m.SetRegister(34, row.negation), ms::Ok);
        m.SetInputs(row.value);
        EXPECT_EQ(m.Inputs(), row.expected) << int(row.value) << " neg " << int(row.negation);
        m.Handle(Req(1, 64, Value(row.value)));
        EXPECT_EQ(m.Outputs(), row.expected) << int(row.value) << " neg " << int(row.negation);
        // WrittenOutputs keeps the value as written, before negation.
        EXPECT_EQ(m.WrittenOutputs(), row.value);
    }
}

TEST(Module, PowerOnStateAtStartAndRestart) {
    VirtualModule m({});
    EXPECT_EQ(m.Outputs(), 0);
    // Register 32 is the power-on output state and register 34 the output negation; 0x0F written
    // shows as 0x0E.
    m.SetRegister(32, 0x06);
    m.SetRegister(34, 0x01);
    m.Handle(Req(1, 64, Value(0x0F)));
    EXPECT_EQ(m.Outputs(), 0x0E);
    EXPECT_EQ(m.Handle(Req(1, 255, Value(kCode))).status, ms::Ok);
    // Both registers survive the restart, so the outputs come back as 0x06 ^ 0x01.
    EXPECT_EQ(m.Outputs(), 0x07); // power-on state 0x06, then negation of DOUT0
}

// A clock the test moves by hand.
struct FakeClock {
    std::chrono::steady_clock::time_point now{};
    VirtualModule::Clock Fn() {
        // The lambda holds this, so the FakeClock must outlive any module given Fn().
        return [this] { return now; };
    }
};

TEST(Module, OutputsReturnToPowerOnStateWhenValidityRunsOut) {
    using namespace std::chrono_literals;
    FakeClock clock;
    VirtualModule m({}, clock.Fn());
    m.SetRegister(32, 0x01);
    // A 5 s validity period: outputs are valid for 4999 ms and fall back at exactly 5000 ms after
    // the last write.
    m.SetRegister(52, 5); // seconds
    m.Handle(Req(1, 64, Value(0x0E)));
    clock.now += 4999ms;
    EXPECT_EQ(m.Outputs(), 0x0E);
    m.Handle(Req(1, 64, Value(0x0C))); // written again: the period starts afresh
    clock.now += 4999ms;
    EXPECT_EQ(m.Outputs(), 0x0C);
    clock.now += 1ms;
    // 4999 + 1 ms since the rewrite reaches the period, so the power-on state 0x01 is shown.
    EXPECT_EQ(m.Outputs(), 0x01);
    clock.now += 60s; // stays in the power-on state
    EXPECT_EQ(m.Outputs(), 0x01);
}

TEST(Module, OutputsStayWithoutValidityPeriod) {
    using namespace std::chrono_literals;
    FakeClock clock;
    VirtualModule m({}, clock.Fn());
    // Register 52 keeps its default 0, so the outputs never fall back.
    m.SetRegister(32, 0x01);
    m.Handle(Req(1, 64, Value(0x0E)));
    clock.now += 24h;
    EXPECT_EQ(m.Outputs(), 0x0E);
}

TEST(Module, RunningCountersCountRisingEdgesOfPhysicalInputs) {
    VirtualModule m({});
    m.SetRegister(33, 0x01); // negation changes what is reported, not what is counted
    // Runs counters 0 and 1 only (bits 0 and 1 of object 112). Counter 1, object 81, is preset to
    // 0xFFFFFFFF.
    m.Handle(Req(1, 112, Value(0x03)));
    m.Handle(Req(1, 81, Value(0xFFFFFFFF)));
    // Edges on DIN0 come at 0→F, 0→1 and 0→F, making 3. DIN1 rises at 0→F, 1→3 and 0→F, taking
    // counter 1 from 0xFFFFFFFF through 0 to 2.
    for (uint8_t pattern : {0x0, 0xF, 0x0, 0x1, 0x3, 0x0, 0xF})
        m.SetInputs(pattern);
    EXPECT_EQ(m.Counter(0), 3u);
    EXPECT_EQ(m.Counter(1), 2u); // wrapped past 2^32 - 1 and counted on
    EXPECT_EQ(m.Counter(2), 0u); // stopped counters do not count
    EXPECT_EQ(m.Counter(3), 0u);
    EXPECT_TRUE(m.CounterRunning(0));
    EXPECT_FALSE(m.CounterRunning(2));
    m.Handle(Req(1, 112, Value(0x00)));
    m.SetInputs(0x0);
    m.SetInputs(0xF);
    // With every counter stopped, the 0→F edge is not counted.
    EXPECT_EQ(m.Counter(0), 3u);
}

TEST(Module, RestartStopsAndClearsCounters) {
    VirtualModule m({});
    m.Handle(Req(1, 112, Value(0x0F)));
    m.SetInputs(0xF);
    // Restart clears the counts and stops counters that were running.
    m.Restart();
    EXPECT_EQ(m.Counter(0), 0u);
    EXPECT_FALSE(m.CounterRunning(0));
}

TEST(Module, StatusBitsAreSetByEventsAndClearedByCommand) {
    VirtualModule m({});
    EXPECT_EQ(m.StatusRegister(), sb::PWR);
    m.Handle(Req(101, 0));
    m.SetSupplyFault(true);
    // After the PWR bit is cleared, the supply fault and FN set their bits.
    m.SetStatusBits(sb::FN);
    EXPECT_EQ(m.StatusRegister(), sb::ERR24 | sb::FN);
    m.Handle(Req(101, 0));
    // Command 101 clears the bits, but ERR24 is set again at once while the supply fault lasts.
    EXPECT_EQ(m.StatusRegister(), sb::ERR24); // the fault is still there
    m.SetSupplyFault(false);
    EXPECT_EQ(m.StatusRegister(), sb::ERR24); // latched until cleared
    m.Handle(Req(101, 0));
    EXPECT_EQ(m.StatusRegister(), 0u);
    m.Restart();
    // A restart sets PWR and RST again, however the register stood.
    EXPECT_EQ(m.StatusRegister(), sb::PWR | sb::RST);
}

TEST(Module, CommunicationSettingsTakeEffectOnlyAfterRestart) {
    VirtualModule m({.address = 5});
    // Writes address 9 (63), speed code 6 (62), parity 2 (60) and Modbus (59). Each write is
    // acknowledged at once.
    for (const auto& [r, v] : {std::pair{63, 9}, {62, 6}, {60, 2}, {59, 1}})
        ASSERT_EQ(m.Handle(Req(103, 0, Reg(uint8_t(r), uint8_t(v)))).status, ms::Ok);
    // The active settings stay at the start values, and register 63 already reads back 9.
    EXPECT_EQ(m.Active(), (dxsim::ActiveSettings{5, 0, 4, 0}));
    EXPECT_EQ(m.Register(63), 9);
    EXPECT_EQ(m.Handle(Req(1, 255, Value(kCode ^ 1))).status, ms::BadRestartCode);
    EXPECT_EQ(m.Active(), (dxsim::ActiveSettings{5, 0, 4, 0}));
    EXPECT_EQ(m.Handle(Req(1, 255, Value(kCode))).status, ms::Ok);
    // Only the right restart code moves the written values into the active settings.
    EXPECT_EQ(m.Active(), (dxsim::ActiveSettings{9, 1, 6, 2}));
}

TEST(Module, StuckRegisterAcknowledgesAWriteButKeepsItsValue) {
    VirtualModule m({});
    m.SetStuckRegister(34);
    const uint8_t before = m.Register(34);
    // XOR with 0x0F makes sure the written value differs from the one held.
    EXPECT_EQ(m.Handle(Req(103, 0, Reg(34, uint8_t(before ^ 0x0F)))).status, ms::Ok);
    EXPECT_EQ(m.Register(34), before);
    m.SetStuckRegister(34, false);
    EXPECT_EQ(m.Handle(Req(103, 0, Reg(34, 0x05))).status, ms::Ok);
    EXPECT_EQ(m.Register(34), 0x05);
}

TEST(Module, FaultHitsEveryNthReply) {
    VirtualModule m({});
    EXPECT_EQ(m.TakeReplyFault(), dxsim::Fault::None);
    m.SetFault(dxsim::Fault::BadCrc, 3);
    std::vector<dxsim::Fault> seen;
    for (int i = 0; i < 6; ++i)
        seen.push_back(m.TakeReplyFault());
    using F = dxsim::Fault;
    // With every 3rd, the third and sixth calls carry the fault, and the ones between carry none.
    EXPECT_EQ(seen, (std::vector<F>{F::None, F::None, F::BadCrc, F::None, F::None, F::BadCrc}));
    m.SetFault(F::NoReply);
    // With no count given, the very next reply carries the fault.
    EXPECT_EQ(m.TakeReplyFault(), F::NoReply);
    m.SetFault(F::None);
    EXPECT_EQ(m.TakeReplyFault(), F::None);
}

TEST(Module, FaultNamesRoundTrip) {
    using F = dxsim::Fault;
    for (F f : {F::None, F::NoReply, F::LateReply, F::BadCrc, F::Noise, F::WrongAddress})
        EXPECT_EQ(dxsim::FaultOfName(dxsim::FaultName(f)), f);
    EXPECT_EQ(dxsim::FaultOfName("loud"), std::nullopt);
}

} // namespace
