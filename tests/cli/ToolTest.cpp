// dx61x end to end: the real program as a child process, the real driver libraries it
// finds beside itself, and the virtual module over UDP on 127.0.0.1 and over a
// pseudo-terminal with QLink-2 and with Modbus RTU.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

#include "CommandCodes.h"
#include "Cp1250.h"
#include "InterfaceKind.h"
#include "LineSettings.h"
#include "TempDir.h"
#include "ToolProcess.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
// The COM number that LinkComPort ties to the virtual module's pseudo-terminal; the tool is given
// the same number with --com.
constexpr unsigned kCom = 11;

// One way of reaching the module: the interface kind that the tool is told to use, and the line
// settings the module itself is created with.
struct LineCase {
    const char* name;
    unsigned kind;
    uint8_t protocol; // of the module
    uint8_t speedCode;
    uint8_t parity;
};

// One case each for UDP, serial QLink-2 and serial Modbus RTU. The Modbus module uses speed
// position 5 and parity code 2, while the other two use position 4 and 0.
const LineCase kLines[] = {
    {"Udp", dx::ikLanConverter, 0, 4, 0},
    {"PtyQLink", dx::ikSerial, 0, 4, 0},
    {"PtyModbus", dx::ikSerialModbus, 1, 5, 2},
};

// A virtual module at address 5 and the connection options that reach it.
class Tool : public ::testing::TestWithParam<LineCase> {
  protected:
    // XDG_CONFIG_HOME is set in this process's environment, which Spawn passes on to every child,
    // so each run sees the temporary directory.
    Tool() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        const LineCase& c = GetParam();
        module = &bus.AddModule({.address = 5,
                                 .model = 612,
                                 .firmware = 300,
                                 .protocol = c.protocol,
                                 .speedCode = c.speedCode,
                                 .parity = c.parity});
        // An empty settings file is given with --settings, so only the options built here describe
        // the connection.
        WriteFile(dir / "empty.ini", "");
        connection = {"--settings", (dir / "empty.ini").string(), "--address", "5", "--timeout",
                      "300"};
        if (c.kind == dx::ikLanConverter) {
            connection.push_back("--lan");
            // The tool reaches the UDP port that ServeUdp returns, on the loopback address.
            connection.push_back("127.0.0.1:" + std::to_string(bus.ServeUdp()));
        } else {
            bus.LinkComPort(kCom);
            connection.insert(connection.end(), {"--com", std::to_string(kCom), "--speed",
                                                 std::to_string(dx::SpeedOfPosition(c.speedCode))});
            if (c.kind == dx::ikSerialModbus)
                connection.insert(connection.end(), {"--modbus", "--parity", "none"});
        }
    }

    // Connection options come first, then --json when asked, then the command and its arguments.
    ToolRun Run(std::vector<std::string> args, bool asJson = true) {
        std::vector<std::string> all = connection;
        if (asJson) all.push_back("--json");
        all.insert(all.end(), args.begin(), args.end());
        return RunTool(all);
    }

    // Runs the command and gives its one JSON document, which must say ok.
    json Ok(std::vector<std::string> args) {
        // json::parse throws on output that is not a single JSON document, which fails the test as
        // well.
        const ToolRun r = Run(std::move(args));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const json doc = json::parse(r.out);
        EXPECT_EQ(doc.at("ok"), true);
        return doc;
    }

    TempDir dir;
    dxsim::VirtualBus bus;
    dxsim::VirtualModule* module = nullptr;
    std::vector<std::string> connection;
};

TEST_P(Tool, IdentifiesInJsonAndInCzech) {
    const json doc = Ok({"identify"});
    EXPECT_EQ(doc.at("command"), "identify");
    EXPECT_EQ(doc.at("model"), "DX-612");
    EXPECT_EQ(doc.at("version"), "3.00");
    EXPECT_EQ(doc.at("firmware"), 300);
    EXPECT_EQ(doc.at("address"), 5);
    const ToolRun text = Run({"identify"}, false);
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "Připojen modul   DX-612   v.3.00\n");
}

TEST_P(Tool, ConfigSetWritesReadsBackAndShowsWhatTheModuleHolds) {
    const json set = Ok({"config", "set", "address=9", "din-negation=0101", "dout-negation=1000",
                         "power-on=0011", "validity=30"});
    for (const json& r : set.at("registers"))
        EXPECT_EQ(r.at("result"), "verified") << r.dump();
    EXPECT_EQ(set.at("restart_needed"), true);
    EXPECT_EQ(module->Register(dx::reg::Address), 9);
    // A negation string sets bit i from character i counted from the left: "0101" gives bits 1 and
    // 3, that is 0b1010. Likewise "1000" gives 0b0001 and "0011" gives 0b1100.
    EXPECT_EQ(module->Register(dx::reg::kDinNegation[0]) & 0x0F, 0b1010);
    EXPECT_EQ(module->Register(dx::reg::kDoutNegation[0]) & 0x0F, 0b0001);
    EXPECT_EQ(module->Register(dx::reg::kDoutInitialState[0]) & 0x0F, 0b1100);
    EXPECT_EQ(module->Register(dx::reg::ValidityPeriod), 30);

    const json show = Ok({"config", "show"}).at("config");
    EXPECT_EQ(show.at("address"), 9);
    EXPECT_EQ(show.at("speed"), dx::SpeedOfPosition(GetParam().speedCode));
    EXPECT_EQ(show.at("protocol"), GetParam().protocol ? "modbus" : "qlink2");
    EXPECT_EQ(show.at("din_negation"), "0101");
    EXPECT_EQ(show.at("dout_negation"), "1000");
    EXPECT_EQ(show.at("power_on"), "0011");
    EXPECT_EQ(show.at("validity"), 30);
    // The raw register map is keyed by the decimal register number as a string.
    EXPECT_EQ(show.at("registers").at("52"), 30);
}

TEST_P(Tool, DrivesOutputsAndCountersAndReadsInputsAndStatus) {
    // "0110" reads the same in either bit order, giving 6.
    EXPECT_EQ(Ok({"outputs", "0110"}).at("value"), 6);
    EXPECT_EQ(module->WrittenOutputs(), 0b0110);

    module->SetInputs(0b1001);
    const json inputs = Ok({"inputs"});
    EXPECT_EQ(inputs.at("value"), module->Inputs());
    EXPECT_EQ(inputs.at("inputs").size(), 4u);

    Ok({"counter", "2", "start"});
    EXPECT_TRUE(module->CounterRunning(2));
    // 4000000000 exceeds a signed 32-bit int but fits an unsigned one, so preset must accept the
    // full unsigned range.
    Ok({"counter", "1", "preset", "4000000000"});
    EXPECT_EQ(module->Counter(1), 4000000000u);
    const json counters = Ok({"counters"}).at("counters");
    // Counter entries are looked up at the same index as the number passed to the counter command.
    EXPECT_EQ(counters.at(1).at("value"), 4000000000u);
    EXPECT_EQ(counters.at(2).at("running"), true);
    Ok({"counter", "1", "clear"});
    EXPECT_EQ(module->Counter(1), 0u);
    Ok({"counter", "2", "stop"});
    EXPECT_FALSE(module->CounterRunning(2));

    module->SetStatusBits(dxsim::status_bit::FN);
    const json status = Ok({"status"});
    EXPECT_EQ(status.at("value"), module->StatusRegister());
    EXPECT_EQ(status.at("bits").at("FN"), true);
    Ok({"status", "clear"});
    EXPECT_EQ(module->StatusRegister() & dxsim::status_bit::FN, 0u);

    Ok({"restart"});
    // A restart leaves the RST status bit set in the module.
    EXPECT_NE(module->StatusRegister() & dxsim::status_bit::RST, 0u);

    const json raw = Ok({"raw", "0", "64"});
    // The second data byte of the raw reply carries the inputs.
    EXPECT_EQ(raw.at("reply").at("data").at(1), module->Inputs());
}

TEST_P(Tool, SilentModuleGivesExit1WithTheDriversTextAfterOneRequest) {
    module->SetFault(dxsim::Fault::NoReply);
    // Nothing answers: wait no longer than needed.
    *(std::find(connection.begin(), connection.end(), "--timeout") + 1) = "300";
    const ToolRun r = Run({"identify"});
    EXPECT_EQ(r.exitCode, 1);
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc.at("ok"), false);
    const std::string text = doc.at("error").at("text");
    EXPECT_FALSE(text.empty());
    // The error text appears both in the JSON document and on standard error.
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    // Given up after the first request's time-out.
    EXPECT_EQ(module->Requests(), 1u);
}

TEST_P(Tool, ARegisterThatDoesNotReadBackGivesExit3) {
    // Power-on state is written before the output negation, whose first register sticks.
    module->SetStuckRegister(dx::reg::kDoutNegation[0]);
    // The write must be the opposite of the stuck bit 0, so the read-back is sure to differ.
    const bool dout0 = module->Register(dx::reg::kDoutNegation[0]) & 1u;
    const ToolRun r = Run(
        {"config", "set", "power-on=1000", dout0 ? "dout-negation=0000" : "dout-negation=1111"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc.at("ok"), false);
    EXPECT_EQ(doc.at("error").at("register"), dx::reg::kDoutNegation[0]);
    const json& regs = doc.at("registers");
    EXPECT_EQ(regs.at(0).at("group"), "power-on-state");
    EXPECT_EQ(regs.at(0).at("result"), "verified");
    // Entry 4 is the stuck register; entry 5 shows that writing stops at the first mismatch.
    EXPECT_EQ(regs.at(4).at("result"), "mismatch");
    EXPECT_EQ(regs.at(5).at("result"), "not_written");
    EXPECT_NE(r.err.find("Chyba zápisu dat."), std::string::npos);
}

TEST_P(Tool, AModuleRefusalGivesExit1WithTheModulesText) {
    // Command code 250 is one the module refuses as unknown.
    const ToolRun r = Run({"raw", "250", "0"}, false);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("modul nezná zaslaný příkaz"), std::string::npos) << r.err;
}

TEST_P(Tool, VerbosePrintsEveryTransaction) {
    const ToolRun r = Run({"-v", "identify"}, false);
    EXPECT_EQ(r.exitCode, 0);
    int lines = 0;
    // Counts each "->" request marker; ++at moves past the match before searching again.
    for (size_t at = 0; (at = r.err.find("->", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 3); // the three identification requests
    EXPECT_NE(r.err.find("<-"), std::string::npos);
    EXPECT_NE(r.err.find(" ms\n"), std::string::npos);
    EXPECT_NE(r.err.find("status 0"), std::string::npos);
}

TEST_P(Tool, WatchPrintsALinePerChangeUntilInterrupted) {
    std::vector<std::string> args = connection;
    args.insert(args.end(), {"--json", "inputs", "--watch", "20"});
    module->SetInputs(0b0001);
    // --watch 20 polls every 20 ms, and each change in the inputs produces one JSON line.
    ToolProcess watch(args);
    const json first = json::parse(watch.NextLine());
    EXPECT_EQ(first.at("value"), module->Inputs());
    EXPECT_TRUE(first.contains("time"));
    module->SetInputs(0b0011);
    const json second = json::parse(watch.NextLine());
    EXPECT_EQ(second.at("value"), module->Inputs());
    // Exit code 0 on SIGINT shows the tool ends on its own, since a death by the signal would give
    // -1.
    EXPECT_EQ(watch.Stop(SIGINT), 0);
}

TEST_P(Tool, VeryVerbosePrintsTheBytesOfDamagedReplies) {
    // A newline plus fourteen spaces, which precedes each continuation line of the -vv byte dump.
    constexpr const char* kIndent = "\n              ";
    // The first bytes of this module's reply: QLink-2 or Modbus RTU function 69.
    const std::string head = GetParam().kind == dx::ikSerialModbus ? "05 45 00 0" : "A5 52 05 00";
    for (const dxsim::Fault f :
         {dxsim::Fault::BadCrc, dxsim::Fault::ShortReply, dxsim::Fault::Noise}) {
        SCOPED_TRACE(dxsim::FaultName(f));
        module->SetFault(f);
        const ToolRun r = Run({"-vv", "inputs"}, false);
        // The fault is cleared at once, so the next fault and the final plain run start from a
        // healthy module.
        module->SetFault(dxsim::Fault::None);
        const size_t sent = r.err.find(std::string(kIndent) + ">> ");
        ASSERT_NE(sent, std::string::npos) << r.err;
        // The received dump, marked "<< +", is searched for only after the sent one.
        const size_t got = r.err.find(std::string(kIndent) + "<< +", sent);
        ASSERT_NE(got, std::string::npos) << r.err;
        EXPECT_NE(r.err.find(head, got), std::string::npos) << "what came back instead\n" << r.err;
        // Noise may still let the exchange succeed, so its exit code is not checked.
        if (f != dxsim::Fault::Noise) {
            EXPECT_EQ(r.exitCode, 1) << r.err;
        }
    }
    const ToolRun plain = Run({"-v", "inputs"}, false);
    EXPECT_EQ(plain.err.find(">> "), std::string::npos) << "-v alone keeps to one line";
}

INSTANTIATE_TEST_SUITE_P(Lines, Tool, ::testing::ValuesIn(kLines),
                         [](const auto& p) { return std::string(p.param.name); });

// A watch over COM goes on through a failed poll (a JSON line with ok false) and comes back
// by itself when the virtual module is started again on the same number.
TEST(ToolWatch, GoesOnThroughFailedPollsAndRecoversWhenTheLineIsBack) {
    // A COM number separate from kCom, used only by this test.
    constexpr unsigned kWatchCom = 12;
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    WriteFile(dir / "empty.ini", "");
    // Each call builds a new bus on the same COM number, so destroying the old one acts like
    // unplugging the line and calling again like plugging it back in.
    const auto start = [&](uint8_t inputs) {
        auto bus = std::make_unique<dxsim::VirtualBus>();
        bus->AddModule({.address = 5, .model = 612, .firmware = 300}).SetInputs(inputs);
        bus->LinkComPort(kWatchCom);
        return bus;
    };
    auto bus = start(0b0001);
    ToolProcess watch({"--settings", (dir / "empty.ini").string(), "--address", "5", "--timeout",
                       "300", "--com", std::to_string(kWatchCom), "--speed", "9600", "--json",
                       "inputs", "--watch", "20"});
    const json first = json::parse(watch.NextLine());
    EXPECT_EQ(first.at("ok"), true);
    EXPECT_EQ(first.at("value"), 1);

    bus.reset(); // the adapter pulled
    const json failed = json::parse(watch.NextLine());
    EXPECT_EQ(failed.at("command"), "inputs");
    EXPECT_EQ(failed.at("ok"), false);
    EXPECT_TRUE(failed.contains("time"));
    const int code = failed.at("error").at("code");
    // Either of two driver error codes is accepted for the lost line.
    EXPECT_TRUE(code == 37 || code == 38) << failed.dump();
    EXPECT_FALSE(failed.at("error").at("text").get<std::string>().empty());

    bus = start(0b0010); // plugged in again
    json back;
    // At most five lines are read, so a watch that never recovers fails instead of reading
    // forever.
    for (int line = 0; line < 5; ++line) { // perhaps one more failure line before it is back
        back = json::parse(watch.NextLine());
        if (back.at("ok") == true) break;
    }
    EXPECT_EQ(back.at("ok"), true) << back.dump();
    // value() gives -1 when the line has no "value", which fails the check instead of throwing.
    EXPECT_EQ(back.value("value", -1), 2);
    EXPECT_EQ(watch.Stop(SIGINT), 0);
}

// Bad arguments: exit 2, a message naming the argument, nothing sent to the module.
struct BadCase {
    std::vector<std::string> args;
    // A substring that the refusal on standard error must contain.
    const char* named; // in the message
};

// Each case must end with exit 2, an empty standard output, and its named text on standard error.
const BadCase kBad[] = {
    {{"--address", "300", "identify"}, "--address"},
    {{"outputs", "01x1"}, "outputs"},
    {{"outputs"}, "outputs"},
    {{"counter", "1", "preset", "abc"}, "preset"},
    {{"counter", "1", "preset", "-1"}, "preset"},
    {{"counter", "4", "start"}, "counter"},
    {{"counter", "1", "jump"}, "jump"},
    {{"--speed", "12345", "identify"}, "speed"},
    {{"config", "set", "address=300"}, "address"},
    {{"config", "set", "speed=1234"}, "speed"},
    {{"config", "set", "colour=red"}, "colour"},
    {{"config", "set", "din-negation=012"}, "din-negation"},
    {{"config", "set", "validity=256"}, "validity"},
    {{"config", "set", "parity=even", "parity=odd"}, "parity"},
    {{"config", "set"}, "config set"},
    {{"--lan", "999.1.1.1", "identify"}, "--lan"},
    {{"--timeout", "0", "identify"}, "--timeout"},
    {{"--com", "3", "--usb", "identify"}, "--usb"},
    {{"--pci", "identify"}, "--pci"},
    {{"--modbus", "identify"}, "--modbus"},
    {{"--isa", "12345", "identify"}, "--isa"},
    {{"--pciu", "5", "identify"}, "--pciu"},
    {{"--parity", "maybe", "identify"}, "parity"},
    {{"raw", "300", "0"}, "PŘÍKAZ"},
    {{"raw", "1"}, "raw"},
    {{"inputs", "--watch", "1"}, "--watch"},
    {{"status", "reset"}, "status"},
    {{"launch"}, "launch"},
    {{}, "chybí příkaz"},
};

TEST(ToolArguments, BadArgumentsAreRefusedBeforeAnythingIsSent) {
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    dxsim::VirtualBus bus;
    // All cases share one module, so a single zero count of requests at the end covers every case.
    dxsim::VirtualModule& module = bus.AddModule({.address = 1});
    WriteFile(dir / "empty.ini", "");
    const std::vector<std::string> lan = {"--settings", (dir / "empty.ini").string(), "--lan",
                                          "127.0.0.1:" + std::to_string(bus.ServeUdp())};
    for (const BadCase& c : kBad) {
        std::vector<std::string> args = lan;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun r = RunTool(args);
        std::string shown;
        // The arguments are joined only for the failure messages.
        for (const auto& a : c.args)
            shown += a + " ";
        EXPECT_EQ(r.exitCode, 2) << shown << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << shown << r.err;
        EXPECT_TRUE(r.out.empty()) << shown;
    }
    EXPECT_EQ(module.Requests(), 0u);
}

TEST(ToolArguments, HelpAndVersion) {
    const ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Návratové kódy"), std::string::npos);
    const ToolRun version = RunTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 returning 0 means the output starts with that text.
    EXPECT_EQ(version.out.rfind("dx61x (W_DX610) 3.00\n", 0), 0u) << version.out;
}

// Without connection options the program's settings file names the connection, found
// as the program finds it: beside the executable when that folder can be written.
TEST(ToolSettings, WithoutOptionsTheProgramsSettingsFileIsUsed) {
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    dxsim::VirtualBus bus;
    bus.AddModule({.address = 3, .model = 614});
    // The program is copied into the temporary directory, so the settings file written beside the
    // copy is the one it finds there.
    const fs::path program = dir / "dx61x";
    fs::copy_file(DX_CLI_PATH, program);
    UseRealDrivers(); // the copy has no drivers beside it
    // The settings file is Windows-1250, as the program writes it.
    WriteFile(dir / "W_dx610.ini",
              dx::Utf8ToCp1250("[Připojení]\r\nRozhraní=DX-1738\r\nAdresa=3\r\n[DX-1738]\r\n"
                               "IP adresa=127.0.0.1\r\nUDP port=" +
                               std::to_string(bus.ServeUdp()) + "\r\n"));
    const ToolRun r = RunTool({"identify"}, program.string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Připojen modul   DX-614   v.3.00\n");
}

// Modbus is offered from firmware 3.00 on, as the communication dialog offers it.
TEST(ToolConfig, ModbusIsRefusedForAnOlderFirmwareBeforeAnythingIsWritten) {
    TempDir dir;
    dxsim::VirtualBus bus;
    // Firmware 299 is just below 3.00.
    dxsim::VirtualModule& module = bus.AddModule({.address = 1, .firmware = 299});
    WriteFile(dir / "empty.ini", "");
    const ToolRun r = RunTool({"--settings", (dir / "empty.ini").string(), "--lan",
                               "127.0.0.1:" + std::to_string(bus.ServeUdp()), "config", "set",
                               "protocol=modbus"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Modbus"), std::string::npos) << r.err;
    // Three requests cover only the identification, so nothing was written and the protocol
    // register keeps 0.
    EXPECT_EQ(module.Requests(), 3u); // the identification only
    EXPECT_EQ(module.Register(dx::reg::Protocol), 0);
}

// A device path reaches the module through the COM number the drivers map to it.
TEST(ToolSettings, ADevicePathIsResolvedThroughTheComMapping) {
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    dxsim::VirtualBus bus;
    bus.AddModule({.address = 1, .model = 611});
    const std::string tty = bus.ServePty();
    // The tool is given only the device path from ServePty and must map it back to kCom itself.
    bus.LinkComPort(kCom);
    WriteFile(dir / "empty.ini", "");
    const ToolRun r = RunTool({"--settings", (dir / "empty.ini").string(), "--device", tty,
                               "--speed", "9600", "identify"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Připojen modul   DX-611   v.3.00\n");
}

} // namespace
} // namespace dxtest
