// ./scripts/run.sh run for real (with DX_RUN_NO_BUILD=1 on this build's programs, in a
// run folder of the test's own): it stops with a clear message and exit code 1 when
// there is no display (before any build), when the virtual module cannot start and when
// the UDP port asked for is taken; it moves to a free port when the default one is
// taken; a settings file from an earlier run keeps what the user saved; and the program
// in the run folder has its translation and both guides beside it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "RunningProgram.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint16_t kDefaultPort = 47610;

// The script, with this process's environment without any display, plus the given
// variables.
class Script : public dxtest::RunningProgram {
  public:
    Script(const std::vector<std::string>& args, const std::vector<std::string>& env)
        : RunningProgram(Argv(args),
                         dxtest::EnvironmentWithout(
                             {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "DX_"}, env)) {}

  private:
    static std::vector<std::string> Argv(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"bash", DX_SOURCE_DIR "/scripts/run.sh"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
};

// A UDP socket bound to 127.0.0.1:port (0: any); -1 when the port is taken.
int BindUdp(uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

uint16_t PortOf(int socket) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &size);
    return ntohs(a.sin_port);
}

class RunScript : public testing::Test {
  protected:
    std::vector<std::string> OnThisBuild(std::vector<std::string> extra = {}) {
        extra.insert(extra.end(), {"DX_RUN_NO_BUILD=1", "DX_BUILD_DIR=" DX_BINARY_DIR,
                                   "DX_RUN_DIR=" + run.string(), "QT_QPA_PLATFORM=offscreen"});
        return extra;
    }

    dxtest::TempDir dir;
    fs::path run = dir / "run";
};

TEST_F(RunScript, StopsBeforeBuildingWithoutADisplay) {
    const fs::path build = dir / "build";
    fs::create_directories(build);
    Script script({}, {"DX_BUILD_DIR=" + build.string()});
    EXPECT_EQ(script.Finish(), 1);
    EXPECT_NE(script.Output().find("no display found"), std::string::npos) << script.Output();
    EXPECT_NE(script.Output().find("xvfb-run"), std::string::npos) << script.Output();
    EXPECT_TRUE(fs::is_empty(build)) << "it configured or built before looking for a display";
}

// --help is the script's own: its usage and exit code 0, before any display check, build
// or virtual module; after "--" the arguments go to the virtual module, a --help too.
TEST_F(RunScript, HelpPrintsItsOwnUsage) {
    for (const char* help : {"--help", "-h"}) {
        Script script({help}, OnThisBuild());
        EXPECT_EQ(script.Finish(), 0) << script.Output();
        EXPECT_NE(script.Output().find("./scripts/run.sh [--] [VIRTUAL MODULE OPTION]..."),
                  std::string::npos)
            << script.Output();
        EXPECT_NE(script.Output().find("DX_SIM_UDP_PORT"), std::string::npos);
        EXPECT_EQ(script.Output().find("virtual module did not start"), std::string::npos);
        EXPECT_FALSE(fs::exists(run)) << "it set up a run folder";
    }
    Script passed({"--", "--module", "5,model=699"}, OnThisBuild());
    EXPECT_EQ(passed.Finish(), 1);
    EXPECT_NE(passed.Output().find("dx61x-sim: bad module setting 'model=699'"), std::string::npos)
        << passed.Output();
}

TEST_F(RunScript, StopsWithTheVirtualModulesMessageWhenItCannotStart) {
    Script script({"--module", "5,model=699"}, OnThisBuild());
    EXPECT_EQ(script.Finish(), 1);
    EXPECT_NE(script.Output().find("dx61x-sim: bad module setting 'model=699'"), std::string::npos)
        << script.Output();
    EXPECT_NE(script.Output().find("the virtual module did not start"), std::string::npos);
    EXPECT_FALSE(fs::exists(run / "W_dx610")) << "the program was set up anyway";
}

TEST_F(RunScript, StopsWhenThePortAskedForIsTaken) {
    const int taken = BindUdp(0);
    ASSERT_GE(taken, 0);
    const std::string port = std::to_string(PortOf(taken));
    Script script({}, OnThisBuild({"DX_SIM_UDP_PORT=" + port}));
    EXPECT_EQ(script.Finish(), 1);
    EXPECT_NE(script.Output().find("bind 127.0.0.1:" + port + ": Address already in use"),
              std::string::npos)
        << script.Output();
    EXPECT_NE(script.Output().find("UDP port " + port + " is taken"), std::string::npos);
    ::close(taken);
}

// Windows-1250 bytes of the program's settings file.
const std::string kCzechSection = "[P\xf8ipojen\xed]\r\n";
const std::string kUserSettings = kCzechSection +
                                  "Rozhran\xed=DX-1738\r\nAdresa=7\r\nRychlost=19200\r\n"
                                  "[dx-1738]\r\nIP adresa=127.0.0.9\r\nudp port=1111\r\n"
                                  "UDP timeout=900\r\n[Moje]\r\nkl\xed\xe8=\xf2\r\n";

TEST_F(RunScript, KeepsTheUsersSettingsAndMovesToAFreePortWhenTheDefaultIsTaken) {
    struct Case {
        const char* name;
        bool takeDefaultPort;
        std::optional<std::string> settingsBefore;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"first run",
         false,
         std::nullopt,
         {kCzechSection + "Rozhran\xed=DX-1738\r\nAdresa=1\r\nRychlost=9600\r\n",
          "UDP timeout=2000\r\n"}},
        {"a later run, default port taken",
         true,
         kUserSettings,
         {kCzechSection + "Rozhran\xed=DX-1738\r\nAdresa=7\r\nRychlost=19200\r\n[dx-1738]\r\n",
          "UDP timeout=900\r\n[Moje]\r\nkl\xed\xe8=\xf2\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(run);
        fs::create_directories(run);
        if (c.settingsBefore) dxtest::WriteFile(run / "W_dx610.ini", *c.settingsBefore);
        const int taken = c.takeDefaultPort ? BindUdp(kDefaultPort) : -1;

        Script script({}, OnThisBuild());
        const auto started = script.WaitFor("Virtual module: ");
        ASSERT_TRUE(started) << script.Output();
        const size_t colon = started->rfind("127.0.0.1:");
        ASSERT_NE(colon, std::string::npos) << *started;
        const int port = std::stoi(started->substr(colon + 10));
        if (c.takeDefaultPort) {
            EXPECT_NE(port, kDefaultPort);
            EXPECT_NE(script.Output().find("UDP port 47610 is taken"), std::string::npos);
        }
        if (const int s = BindUdp(static_cast<uint16_t>(port)); s >= 0) {
            ADD_FAILURE() << "nothing serves port " << port;
            ::close(s);
        }

        const std::string ini = dxtest::ReadFile(run / "W_dx610.ini");
        EXPECT_NE(ini.find("IP adresa=127.0.0.1\r\nUDP port=" + std::to_string(port) + "\r\n"),
                  std::string::npos)
            << ini;
        for (const std::string& part : c.kept)
            EXPECT_NE(ini.find(part), std::string::npos) << part << "\n---\n" << ini;
        script.Stop();
        if (taken >= 0) ::close(taken);
    }
}

// The program in the run folder speaks English as the built one does: its translation
// lies beside it (where the program looks for it), and "Help" finds the English guide
// there when the build has made it.
TEST_F(RunScript, PutsTheTranslationAndBothGuidesBesideTheProgram) {
    Script script({}, OnThisBuild({"LANG=en_US.UTF-8"}));
    ASSERT_TRUE(script.WaitFor("Virtual module: ")) << script.Output();
    EXPECT_TRUE(fs::is_regular_file(run / "translations/w_dx610_en.qm"));
    for (const char* guide : {"W_dx610_Napoveda.pdf", "W_dx610_Help.pdf"})
        if (fs::exists(fs::path(DX_BINARY_DIR) / "docs" / guide))
            EXPECT_TRUE(fs::is_regular_file(run / guide)) << guide;
    script.Stop();
}

} // namespace
