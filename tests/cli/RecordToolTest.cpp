// dx61x record end to end: the real program as a child process, the real LAN driver and
// the virtual module on 127.0.0.1 with its inputs pulsing; and the record file's rotation.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "RecordFile.h"
#include "SampleCsv.h"
#include "TempDir.h"
#include "ToolProcess.h"
#include "VirtualBus.h"

namespace dxtest {
namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

dx::ops::CsvReadResult ReadCsv(const std::string& text) {
    std::istringstream in(text);
    return dx::ops::ReadSampleCsv(in);
}

class RecordTool : public ::testing::Test {
  protected:
    RecordTool() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        module = &bus.AddModule({.address = 1, .model = 610, .firmware = 300});
        lan = "127.0.0.1:" + std::to_string(bus.ServeUdp());
        bus.PulseInputs(100ms);
    }
    std::vector<std::string> Args(std::vector<std::string> more) {
        std::vector<std::string> args{"--lan",  lan,          "--timeout", "300",
                                      "record", "--interval", "100"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    TempDir dir;
    dxsim::VirtualBus bus;
    dxsim::VirtualModule* module = nullptr;
    std::string lan;
};

// Rows as they are taken on standard output: values, then error rows while the module is
// silent ("code text", the values empty), values again, and SIGTERM ends it with exit 0
// after a whole row.
TEST_F(RecordTool, RowsFollowTheModuleAndTheLine) {
    ToolProcess tool(Args({}));
    ASSERT_EQ(tool.NextLine(), dx::ops::kSampleCsvHeader);
    auto row = [&] {
        const std::string line = tool.NextLine();
        std::string why;
        auto s = dx::ops::ParseSampleCsvRow(line, &why);
        EXPECT_TRUE(s) << line << ": " << why;
        return s.value_or(dx::ops::Sample{});
    };
    std::set<int> inputs;
    for (int i = 0; i < 8; ++i) {
        const dx::ops::Sample s = row();
        ASSERT_TRUE(s.ok()) << s.failure.text;
        inputs.insert(s.inputs);
    }
    EXPECT_GE(inputs.size(), 2u); // the pulse moves on every 100 ms
    module->SetFault(dxsim::Fault::NoReply);
    dx::ops::Sample s;
    for (int i = 0; i < 50 && s.ok(); ++i)
        s = row();
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.failure.status, 0u);
    EXPECT_FALSE(s.failure.text.empty());
    module->SetFault(dxsim::Fault::None);
    for (int i = 0; i < 50 && !s.ok(); ++i)
        s = row();
    EXPECT_TRUE(s.ok());
    EXPECT_EQ(tool.Stop(SIGTERM), 0);
    const std::string rest = tool.Rest();
    EXPECT_TRUE(rest.empty() || rest.back() == '\n');
}

// Killed outright while it writes to a file: every row in the file is whole, and a new
// run continues the same file.
TEST_F(RecordTool, AKillLeavesWholeRowsAndARunContinuesTheFile) {
    const std::string file = dir / "noc.csv";
    {
        ToolProcess tool(Args({"--output", file}));
        ASSERT_TRUE(WaitFor([&] { return ReadCsv(ReadFile(file)).samples.size() >= 5; }));
        tool.Stop(SIGKILL);
    }
    const std::string killed = ReadFile(file);
    ASSERT_FALSE(killed.empty());
    EXPECT_EQ(killed.back(), '\n');
    const auto first = ReadCsv(killed);
    ASSERT_TRUE(first.ok()) << first.why;
    const ToolRun more = RunTool(Args({"--output", file, "--duration", "1"}));
    EXPECT_EQ(more.exitCode, 0) << more.err;
    const auto both = ReadCsv(ReadFile(file));
    ASSERT_TRUE(both.ok()) << both.why;
    EXPECT_GT(both.samples.size(), first.samples.size());
    for (size_t i = 1; i < both.samples.size(); ++i)
        EXPECT_GT(both.samples[i].wall, both.samples[i - 1].wall);
}

// What cannot be written ends the run with exit 1 and a message, and a file that is not
// a recording is left as it was.
TEST_F(RecordTool, AnUnwritableOutputEndsWithExit1) {
    const std::string other = dir / "dopis.txt";
    WriteFile(other, "Vážený pane,\n");
    for (const std::string& output : {std::string(dir / "chybi" / "x.csv"), other}) {
        const ToolRun run = RunTool(Args({"--output", output, "--duration", "1"}));
        EXPECT_EQ(run.exitCode, 1) << output;
        EXPECT_NE(run.err.find("dx61x: "), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadFile(other), "Vážený pane,\n");
    const ToolRun full = RunTool(Args({"--output", "/dev/full", "--duration", "1"}));
    EXPECT_EQ(full.exitCode, 1);
}

TEST(RecordFile, RotatesKeepingItsNumberOfFiles) {
    TempDir dir;
    const std::string path = dir / "r.csv";
    dx::cli::RecordFile file(path, 100, 3, "h", "h");
    ASSERT_EQ(file.Open(), "");
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(file.Row("row " + std::to_string(i) + std::string(20, '.')), "");
    namespace fs = std::filesystem;
    EXPECT_FALSE(fs::exists(path + ".3"));
    std::string all;
    for (const std::string& name : {path + ".2", path + ".1", path}) {
        const std::string text = ReadFile(name);
        EXPECT_LE(text.size(), 100u) << name;
        ASSERT_EQ(text.substr(0, 2), "h\n") << name;
        all += text.substr(2);
    }
    // The newest rows, in order, none lost between the files.
    std::string want;
    for (int i = 40 - static_cast<int>(std::count(all.begin(), all.end(), '\n')); i < 40; ++i)
        want += "row " + std::to_string(i) + std::string(20, '.') + "\n";
    EXPECT_EQ(all, want);
}

} // namespace
} // namespace dxtest
