// The program's command line: --help, -h and --version answer without a display (the
// real program, run with no display at all), Qt's own options are let through, and
// anything else is one line naming --help with exit code 2.
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

#include "CommandLine.h"
#include "RunningProgram.h"

namespace {

using Args = std::vector<std::string>;
using Action = dx::CommandLine::Action;

TEST(CommandLine, LetsQtOptionsThroughAndRefusesTheRest) {
    const std::pair<Args, Action> cases[] = {
        {{}, Action::Run},
        {{"-platform", "offscreen"}, Action::Run},
        {{"--platform=offscreen", "-style", "fusion", "-reverse"}, Action::Run},
        {{"-qwindowgeometry", "640x480+0+0", "-stylesheet=x.qss"}, Action::Run},
        {{"-platform", "offscreen", "--help"}, Action::Help},
        {{"--version", "--bogus"}, Action::Version},
        {{"-qwindowtitle", "--help"}, Action::Run}, // a value, not an option
        {{"--bogus"}, Action::Refuse},
        {{"-x"}, Action::Refuse},
        {{"file.ini"}, Action::Refuse},
        {{"-platform"}, Action::Refuse},
        {{"-reverse=yes"}, Action::Refuse},
    };
    for (const auto& [args, action] : cases) {
        const auto line = dx::ParseCommandLine(args);
        EXPECT_EQ(line.action, action) << testing::PrintToString(args) << " " << line.error;
        EXPECT_EQ(line.error.empty(), action != Action::Refuse) << line.error;
    }
}

// A configuration file, as the desktop entry's %f hands it over, opens the load window;
// one file only, and only a .dxcfg one.
TEST(CommandLine, TakesOneConfigurationFile) {
    const struct {
        Args args;
        Action action;
        std::string file;
    } cases[] = {
        {{"/home/technik/linka 1.dxcfg"}, Action::Run, "/home/technik/linka 1.dxcfg"},
        {{"-platform", "offscreen", "B.DXCFG"}, Action::Run, "B.DXCFG"},
        {{"a.dxcfg", "b.dxcfg"}, Action::Refuse, ""},
        {{".dxcfg"}, Action::Refuse, ""},
        {{"a.dxcfg.txt"}, Action::Refuse, ""},
    };
    for (const auto& c : cases) {
        const auto line = dx::ParseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action) << testing::PrintToString(c.args) << " " << line.error;
        if (c.action == Action::Run) {
            EXPECT_EQ(line.configFile, c.file);
        }
    }
}

// A file manager's "Open with" hands over any file: one that exists is taken whatever its
// name (the window then says why it is not loaded, if it is not a configuration); a word
// that names nothing is still refused.
TEST(CommandLine, TakesAnExistingFileOfAnyName) {
    char folder[] = "/tmp/w_dx610_cmdline_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string notes = std::string(folder) + "/poznamky.txt";
    std::FILE* f = std::fopen(notes.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("ahoj\n", f);
    std::fclose(f);
    const auto taken = dx::ParseCommandLine({notes});
    EXPECT_EQ(taken.action, Action::Run) << taken.error;
    EXPECT_EQ(taken.configFile, notes);
    EXPECT_EQ(dx::ParseCommandLine({std::string(folder) + "/nic.txt"}).action, Action::Refuse);
    EXPECT_EQ(dx::ParseCommandLine({notes, notes}).action, Action::Refuse); // one file only
    std::remove(notes.c_str());
    ::rmdir(folder);
}

TEST(CommandLine, AnswersWithoutADisplay) {
    struct Case {
        Args args;
        int exitCode;
        std::string begins;
        bool oneLine;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: w_dx610 [OPTION]...\n", false},
        {{"-h"}, 0, "Usage: w_dx610 [OPTION]...\n", false},
        {{"--version"}, 0, "w_dx610 (W_DX610) 3.00\n", false},
        {{"--bogus"}, 2, "w_dx610: unknown option --bogus (try --help)\n", true},
        {{"-platform", "offscreen", "stray"},
         2,
         "w_dx610: unexpected argument stray (try --help)\n",
         true},
    };
    for (const Case& c : cases) {
        Args argv{DX_REAL_DRIVER_DIR "/W_dx610"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        dxtest::RunningProgram program(
            argv, dxtest::EnvironmentWithout({"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}));
        ASSERT_TRUE(program.Started());
        EXPECT_EQ(program.Finish(), c.exitCode) << c.args[0] << ": " << program.Output();
        EXPECT_EQ(program.Output().rfind(c.begins, 0), 0u) << program.Output();
        if (c.oneLine) {
            EXPECT_EQ(program.Output(), c.begins);
        }
    }
}

} // namespace
