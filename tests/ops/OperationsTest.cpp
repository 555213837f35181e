// The module operations end to end: the real driver libraries and the virtual module
// over UDP on 127.0.0.1, and over a pseudo-terminal with QLink-2 and with Modbus RTU.
#include <gtest/gtest.h>

#include "CommandCodes.h"
#include "LineSettings.h"
#include "Operations.h"
#include "TempDir.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using namespace dx;
using namespace dx::ops;

// The port number the bus links to a pseudo-terminal for the serial cases.
constexpr unsigned kCom = 9;

struct LineCase {
    const char* name;
    unsigned kind;
    uint8_t protocol; // of the module: 0 QLink-2, 1 Modbus RTU
    uint8_t speedCode;
    uint8_t parity;
};

// In each case the module and the connection spec get the same speed code and parity, so both ends
// of the line agree.
const LineCase kLines[] = {
    {"Udp", ikLanConverter, 0, 4, 0},
    {"PtyQLink", ikSerial, 0, 4, 0},
    {"PtyModbus", ikSerialModbus, 1, 5, 2},
};

class OperationsEndToEnd : public ::testing::TestWithParam<LineCase> {
  protected:
    OperationsEndToEnd() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        UseRealDrivers();
        const LineCase& c = GetParam();
        module = &bus.AddModule({.address = 5,
                                 .model = 612,
                                 .firmware = 300,
                                 .protocol = c.protocol,
                                 .speedCode = c.speedCode,
                                 .parity = c.parity});
        spec.kind = c.kind;
        spec.address = 5;
        // The spec's speed is derived from the same code the module is built with.
        spec.speed = SpeedOfPosition(c.speedCode);
        spec.parity = c.parity;
        spec.timeoutMs = 1000;
        if (c.kind == ikLanConverter) {
            spec.ipAddress = "127.0.0.1";
            spec.udpPort = bus.ServeUdp();
        } else {
            bus.LinkComPort(kCom);
            spec.comPort = kCom;
        }
    }

    TempDir dir;
    dxsim::VirtualBus bus;
    dxsim::VirtualModule* module = nullptr;
    ConnectionSpec spec;
    ScopedLink line;
};

TEST_P(OperationsEndToEnd, IdentifiesTheModule) {
    ASSERT_TRUE(line.Open(spec).ok());
    Identity id;
    const Outcome o = Identify(line.link(), id);
    ASSERT_TRUE(o.ok()) << o.text;
    EXPECT_EQ(id.name, "DX-612   v.3.00");
    EXPECT_EQ(id.model, "DX-612");
    EXPECT_EQ(id.version, "3.00");
    EXPECT_EQ(id.firmware, 300);
}

TEST_P(OperationsEndToEnd, WritesEachGroupAndReadsItBack) {
    ASSERT_TRUE(line.Open(spec).ok());
    TModuleConfig wanted;
    ASSERT_TRUE(ReadConfig(line.link(), wanted).outcome.ok());
    wanted.DinNegation[0] = 0x5;
    wanted.DoutNegation[0] = 0xA;
    wanted.DoutInitialState[0] = 0x3;
    wanted.ValidityEnabled = 1;
    wanted.ValidityPeriod = 30;
    wanted.Address = 7; // takes effect only after a restart
    for (const ConfigGroup g : kConfigGroups) {
        const WriteReport report = WriteGroup(line.link(), g, wanted);
        EXPECT_TRUE(report.verified()) << GroupName(g);
        // A report lists every register of its group, in order.
        EXPECT_EQ(report.registers.size(), GroupRegisters(g).size());
    }
    EXPECT_EQ(module->Register(reg::kDinNegation[0]), 0x5);
    EXPECT_EQ(module->Register(reg::kDoutNegation[0]), 0xA);
    EXPECT_EQ(module->Register(reg::kDoutInitialState[0]), 0x3);
    EXPECT_EQ(module->Register(reg::ValidityPeriod), 30);
    EXPECT_EQ(module->Register(reg::Address), 7);
    TModuleConfig back;
    ASSERT_TRUE(ReadConfig(line.link(), back).outcome.ok());
    // Address reads back as 7, and the link still works because the module keeps answering at 5
    // until it restarts.
    EXPECT_EQ(back, wanted);
}

TEST_P(OperationsEndToEnd, DrivesOutputsCountersStatusAndRestart) {
    ASSERT_TRUE(line.Open(spec).ok());
    const Link& l = line.link();
    module->SetInputs(0x9);
    uint8_t inputs = 0;
    ASSERT_TRUE(ReadInputs(l, inputs).ok());
    EXPECT_EQ(inputs, module->Inputs());

    ASSERT_TRUE(WriteOutputs(l, 0x6).ok());
    EXPECT_EQ(module->WrittenOutputs(), 0x6);

    ASSERT_TRUE(StartCounter(l, 2).ok());
    ASSERT_TRUE(StartCounter(l, 0).ok());
    const RunChange stop = StopCounter(l, 2);
    ASSERT_TRUE(stop.ok());
    // After CNT2 and CNT0 are started, stopping CNT2 leaves only bit 0 set, so the value is 0x1.
    EXPECT_EQ(stop.readBack, 0x1); // read back after the write: CNT0 runs, CNT2 stopped
    EXPECT_TRUE(module->CounterRunning(0));
    EXPECT_FALSE(module->CounterRunning(2));
    uint8_t run = 0;
    ASSERT_TRUE(ReadCounterRun(l, run).ok());
    EXPECT_EQ(run, 0x1);

    ASSERT_TRUE(PresetCounter(l, 3, 0x12345678).ok());
    EXPECT_EQ(module->Counter(3), 0x12345678u);
    std::array<uint32_t, kCounterCount> values{};
    ASSERT_TRUE(ReadCounters(l, values).ok());
    EXPECT_EQ(values[3], 0x12345678u);
    // Mask 0x8 is bit 3, so only counter 3 is cleared.
    ASSERT_TRUE(ClearCounters(l, 0x8).ok());
    EXPECT_EQ(module->Counter(3), 0u);

    module->SetStatusBits(dxsim::status_bit::FN);
    uint32_t status = 0;
    ASSERT_TRUE(ReadStatusRegister(l, status).ok());
    EXPECT_EQ(status, module->StatusRegister());
    ASSERT_TRUE(ClearStatusRegister(l).ok());
    EXPECT_EQ(module->StatusRegister() & dxsim::status_bit::FN, 0u);

    ASSERT_TRUE(Restart(l).ok());
    EXPECT_NE(module->StatusRegister() & dxsim::status_bit::RST, 0u);
}

TEST_P(OperationsEndToEnd, SilentModuleGivesTheDriversCodeAndText) {
    // Only the timeout is shortened; the fault itself is set after the link opens, so the open
    // still succeeds.
    spec.timeoutMs = 300; // nothing answers: wait no longer than needed
    ASSERT_TRUE(line.Open(spec).ok());
    module->SetFault(dxsim::Fault::NoReply);
    Identity id;
    const Outcome o = Identify(line.link(), id);
    EXPECT_NE(o.status, 0u);
    EXPECT_FALSE(o.text.empty());
    TModuleConfig config;
    const WriteReport report = WriteGroup(line.link(), ConfigGroup::Communication, config);
    ASSERT_EQ(report.registers.size(), 4u);
    // The first register fails in the driver, and every register after it is reported as not
    // written, not as failed.
    EXPECT_EQ(report.registers[0].state, WriteState::Failed);
    EXPECT_EQ(report.registers[1].state, WriteState::NotWritten);
    EXPECT_EQ(report.firstProblem(), &report.registers[0]);
}

TEST_P(OperationsEndToEnd, ProgressCanStopAWrite) {
    ASSERT_TRUE(line.Open(spec).ok());
    TModuleConfig config;
    const WriteReport report = WriteGroup(line.link(), ConfigGroup::PowerOnState, config,
                                          [](size_t done, size_t) { return done < 2; });
    EXPECT_TRUE(report.stopped);
    EXPECT_FALSE(report.verified());
    EXPECT_EQ(report.registers[1].state, WriteState::Verified);
    EXPECT_EQ(report.registers[2].state, WriteState::NotWritten);
}

INSTANTIATE_TEST_SUITE_P(Lines, OperationsEndToEnd, ::testing::ValuesIn(kLines),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(OpenLink, AMissingDeviceIsRefusedWithTheDriversText) {
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    UseRealDrivers();
    ConnectionSpec spec;
    spec.kind = ikSerial;
    // The bus links no pseudo-terminal to port 250, so opening it fails in the driver, which
    // supplies both the code and the text.
    spec.comPort = 250; // no link, outside the fixed scheme
    Link link;
    const Outcome o = OpenLink(spec, link);
    EXPECT_NE(o.status, 0u);
    EXPECT_FALSE(o.text.empty());
    EXPECT_FALSE(link.open());
}

} // namespace
} // namespace dxtest
