// dx61x config save|diff|load end to end: the real program as a child process, two
// virtual modules on one bus over UDP on 127.0.0.1, the files on disk.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommandCodes.h"
#include "ConfigFile.h"
#include "TempDir.h"
#include "ToolProcess.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using nlohmann::json;
using namespace dx;

// A load's summary: the last of its JSON lines (each register has one before it).
json LastJsonLine(const std::string& out) {
    // Takes the last line that is not only newlines: find_last_not_of skips the trailing newlines,
    // and rfind finds the newline just before that line. For "{a}\n{b}\n", end is 6 and start is
    // 3, so "{b}\n" is parsed. If there is no earlier newline, rfind gives npos and the whole text
    // is parsed.
    const size_t end = out.find_last_not_of('\n');
    const size_t start = end == std::string::npos ? 0 : out.rfind('\n', end);
    return json::parse(out.substr(start == std::string::npos ? 0 : start + 1));
}

// Two modules of the same model and firmware share one bus. Only the source gets non-default
// registers, so the target differs from any file saved from the source.
class ConfigFileTool : public ::testing::Test {
  protected:
    ConfigFileTool() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        source = &bus.AddModule({.address = 5, .model = 612, .firmware = 300});
        target = &bus.AddModule({.address = 6, .model = 612, .firmware = 300});
        // Register 33 = 0x5 sets bits 0 and 2 (DIN0, DIN2), 34 = 0xA sets bits 1 and 3 (DOUT1,
        // DOUT3), and 32 = 0x3 sets bits 0 and 1 (DOUT0, DOUT1). These are the rows the diff below
        // expects, together with reg36 and validity.period.
        const std::pair<uint8_t, uint8_t> settings[] = {{reg::SpeedCode, 5}, {33, 0x5}, {36, 0x11},
                                                        {34, 0xA},           {32, 0x3}, {52, 45}};
        for (const auto& [r, v] : settings)
            source->SetRegister(r, v);
        // An empty settings file passed with --settings, so the connection comes only from --lan
        // and the other options.
        WriteFile(dir / "empty.ini", "");
        // ServeUdp returns the port it listens on, and --lan takes it as host:port.
        lan = "127.0.0.1:" + std::to_string(bus.ServeUdp());
    }

    // The connection options come first, then the subcommand's own arguments. The module address
    // is the only option that changes between calls.
    ToolRun Run(int address, std::vector<std::string> args) {
        std::vector<std::string> all = {
            "--settings", (dir / "empty.ini").string(), "--lan",     lan,
            "--address",  std::to_string(address),      "--timeout", "300",
            "--json"};
        all.insert(all.end(), args.begin(), args.end());
        return RunTool(all);
    }
    std::string File(const char* name) const { return (dir / name).string(); }

    TempDir dir;
    dxsim::VirtualBus bus;
    dxsim::VirtualModule* source = nullptr;
    dxsim::VirtualModule* target = nullptr;
    std::string lan;
};

TEST_F(ConfigFileTool, SaveDiffLoadClonesAModule) {
    const ToolRun save = Run(5, {"config", "save", File("a.dxcfg"), "--note", "vzor"});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    EXPECT_EQ(json::parse(save.out).at("model"), "DX-612");
    // The file the tool wrote must also parse through the library's loader.
    ASSERT_TRUE(ops::LoadConfigFile(File("a.dxcfg")).file);

    // The modules differ: exit 4, one row per key of the file that differs.
    const ToolRun diff = Run(6, {"config", "diff", File("a.dxcfg")});
    ASSERT_EQ(diff.exitCode, 4) << diff.err;
    // Consecutive rows of the same register are collapsed into one entry in changed. Register 33,
    // with DIN0 and DIN2, gives one entry but two keys, so there are 7 registers for 10 keys.
    std::vector<int> changed;
    std::vector<std::string> keys;
    const json differences = json::parse(diff.out).at("differences");
    for (const json& row : differences) {
        if (changed.empty() || changed.back() != row.at("register"))
            changed.push_back(row.at("register"));
        keys.push_back(row.at("key"));
    }
    EXPECT_EQ(changed, (std::vector<int>{63, 62, 33, 36, 34, 32, 52})) << diff.out;
    EXPECT_EQ(keys, (std::vector<std::string>{"communication.address", "communication.speed",
                                              "input-negation.DIN0", "input-negation.DIN2",
                                              "input-negation.reg36", "output-negation.DOUT1",
                                              "output-negation.DOUT3", "power-on-state.DOUT0",
                                              "power-on-state.DOUT1", "validity.period"}));

    // The request count taken before the dry run shows that the dry run talks to the target even
    // though it writes nothing.
    const uint64_t before = target->Requests();
    const ToolRun dry = Run(6, {"config", "load", File("a.dxcfg"), "--dry-run"});
    // Address and speed differ and are left out: differences remain (exit 4). One line
    // per register, then the summary.
    ASSERT_EQ(dry.exitCode, 4) << dry.err;
    // 10 differing keys minus address and speed leaves 8 planned keys, spread over registers 33,
    // 36, 34, 32 and 52.
    EXPECT_EQ(LastJsonLine(dry.out).at("planned").size(), 8u); // the keys of 5 registers
    EXPECT_EQ(target->Register(33), 0);
    EXPECT_GT(target->Requests(), before); // read, never written

    const ToolRun load = Run(6, {"config", "load", File("a.dxcfg")});
    // Address and speed differ and are left out: differences remain (exit 4).
    ASSERT_EQ(load.exitCode, 4) << load.err;
    const json doc = LastJsonLine(load.out);
    EXPECT_EQ(doc.at("registers").size(), 5u);
    EXPECT_EQ(doc.at("restart_needed"), false);
    // Every register from 32 to 43 must match, including those the source never set.
    for (uint8_t r = 32; r <= 43; ++r)
        EXPECT_EQ(target->Register(r), source->Register(r)) << int(r);
    // The communication keys were skipped, so the target keeps its own address.
    EXPECT_EQ(target->Register(reg::Address), 6);

    const ToolRun again = Run(6, {"config", "diff", File("a.dxcfg")});
    EXPECT_EQ(json::parse(again.out).at("differences").size(), 2u); // address and speed

    // --with-communication writes address and speed too. With no differences left the exit is 0,
    // and the changed line settings make restart_needed true.
    const ToolRun all = Run(6, {"config", "load", File("a.dxcfg"), "--with-communication"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(LastJsonLine(all.out).at("restart_needed"), true);
    EXPECT_EQ(target->Register(reg::Address), 5);
    EXPECT_EQ(target->Register(reg::SpeedCode), 5);
}

TEST_F(ConfigFileTool, ARegisterThatDoesNotReadBackGivesExit3) {
    ASSERT_EQ(Run(5, {"config", "save", File("a.dxcfg")}).exitCode, 0);
    // The load writes registers in the file's order, 33, 36, 34, 32, 52. Register 34 never reads
    // back, so the load stops there.
    target->SetStuckRegister(34);
    const ToolRun load = Run(6, {"config", "load", File("a.dxcfg")});
    EXPECT_EQ(load.exitCode, 3);
    EXPECT_NE(load.err.find("Chyba zápisu dat."), std::string::npos) << load.err;
    // Register 33 comes before the stuck one, so it has already been written.
    EXPECT_EQ(target->Register(33), 0x5);
    EXPECT_EQ(target->Register(32), 0); // after the stuck register: not written
}

// A corruption applied to a good file. find is the text to locate; replace overwrites from there
// to the end of that line; message must appear in stderr. An empty find replaces the whole text
// with replace.
struct BrokenCase {
    const char* name;
    const char* find;
    const char* replace;
    const char* message;
};

const BrokenCase kBroken[] = {
    {"BadValue", "period = 0", "period = 256", "validity.period"},
    {"MissingKey", "parity = even", "", "Chybí klíč „communication.parity“"},
    {"WrongFormatVersion", "version = 1", "version = 2", "verze formátu"},
    {"NotUtf8", "note = ", "note = \xff", "UTF-8"},
    {"Empty", "", "", "Soubor je prázdný."},
};

TEST_F(ConfigFileTool, BrokenFilesAreRefusedWithExit2AndNothingSent) {
    // A well-formed file of default settings, which the cases then corrupt one at a time.
    const std::string good = ops::FormatConfigFile({{}, "DX-612", "3.00", ops::DateNow(), ""});
    for (const BrokenCase& c : kBroken) {
        std::string text = good;
        if (std::string_view(c.find).empty()) {
            text = c.replace;
        } else {
            const size_t at = text.find(c.find);
            ASSERT_NE(at, std::string::npos) << c.name;
            // The length runs up to, but not including, the line's newline. MissingKey therefore
            // leaves an empty line in place of the parity line.
            text.replace(at, text.find('\n', at) - at, c.replace);
        }
        WriteFile(dir / "b.dxcfg", text);
        const uint64_t before = target->Requests();
        for (const char* action : {"diff", "load"}) {
            const ToolRun r = Run(6, {"config", action, File("b.dxcfg")});
            EXPECT_EQ(r.exitCode, 2) << c.name;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        }
        // Neither diff nor load sent a single request for any broken file.
        EXPECT_EQ(target->Requests(), before) << c.name;
    }
    // A file that is not there is named once, in the sentence that says so.
    const std::string missing = File("none.dxcfg");
    for (const char* action : {"diff", "load"}) {
        const ToolRun r = Run(6, {"config", action, missing});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("Soubor " + missing + " neexistuje."), std::string::npos) << r.err;
        // When find and rfind agree, the path occurs exactly once in stderr.
        EXPECT_EQ(r.err.find(missing), r.err.rfind(missing)) << r.err;
    }
}

TEST_F(ConfigFileTool, AFileOfAnotherModelIsNotWritten) {
    // The model differs from the target's DX-612. Register 33 is checked after the load to show
    // that nothing was written.
    ops::ConfigFile other{{}, "DX-610", "3.00", ops::DateNow(), ""};
    other.config.DinNegation[0] = 0xF;
    ASSERT_FALSE(ops::SaveConfigFile(File("c.dxcfg"), other));
    const ToolRun load = Run(6, {"config", "load", File("c.dxcfg")});
    EXPECT_EQ(load.exitCode, 2);
    EXPECT_NE(load.err.find("DX-610"), std::string::npos) << load.err;
    EXPECT_EQ(target->Register(33), 0);
}

} // namespace
} // namespace dxtest
