// dx61x's standard streams at their edges: output that cannot be written is a failure,
// a closed stream never becomes the module's line, a load leaves its record as it goes,
// and a refused open leaves the holder's port alone. The real program as a child, the
// virtual module on a real pseudo-terminal and over UDP on 127.0.0.1.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "CommandCodes.h"
#include "ConfigFile.h"
#include "SystemErrorText.h"
#include "TempDir.h"
#include "ToolProcess.h"
#include "VirtualBus.h"

extern char** environ;

namespace dxtest {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;
constexpr unsigned kCom = 36;

// Where the child's standard output goes.
enum class Out { Pipe, DevFull, Closed, PipeClosedEarly };
// Where its standard error goes.
enum class Err { Pipe, Closed };

struct Ended {
    int exitCode = -1; // -1: ended by a signal
    int signal = 0;
    bool timedOut = false;
    std::string out, err;
};

// Runs dx61x with its streams as asked. A command that runs until stopped (a watch, a
// server) gets SIGINT once its first line has been read; one that never ends within the
// (generous) deadline is killed and reported as such.
Ended RunWith(const Args& args, Out out, Err err, bool stopAfterFirstLine,
              const char* program = DX_CLI_PATH) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    switch (out) {
    case Out::Pipe:
    case Out::PipeClosedEarly:
        if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        if (out == Out::PipeClosedEarly) {
            ::close(outPipe[0]); // the reader has gone before the first write
            outPipe[0] = -1;
        }
        break;
    case Out::DevFull:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
    case Out::Closed:
        posix_spawn_file_actions_addclose(&actions, 1);
        break;
    }
    if (err == Err::Pipe) {
        if (::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    } else {
        posix_spawn_file_actions_addclose(&actions, 2);
    }
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {outPipe[1], errPipe[1]})
        if (fd >= 0) ::close(fd);
    if (rc != 0) throw std::runtime_error("posix_spawn");

    Ended ended;
    int fds[2] = {outPipe[0], errPipe[0]};
    std::string* sinks[2] = {&ended.out, &ended.err};
    bool stopped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    for (bool done = false; !done;) {
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        ::poll(p, 2, 50);
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            const ssize_t n = ::read(fds[i], chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<size_t>(n));
            } else {
                ::close(fds[i]);
                fds[i] = -1;
            }
        }
        if (stopAfterFirstLine && !stopped && ended.out.find('\n') != std::string::npos) {
            ::kill(pid, SIGINT);
            stopped = true;
        }
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            done = true;
        } else if (std::chrono::steady_clock::now() > deadline) {
            ended.timedOut = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            done = true;
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (fds[i] < 0) continue;
        char chunk[4096];
        for (ssize_t n; (n = ::read(fds[i], chunk, sizeof chunk)) > 0;)
            sinks[i]->append(chunk, static_cast<size_t>(n));
        ::close(fds[i]);
    }
    ended.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return ended;
}

// English words the C library's texts for the errors below are made of.
bool HasEnglishSystemText(const std::string& text) {
    for (const char* word : {"Permission denied", "File too large", "temporarily unavailable",
                             "Is a directory", "No such", "No space", "Read-only", "symbolic links",
                             "Not a directory", "busy", "Bad file", "Broken pipe", "Input/output"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

struct StreamCase {
    const char* name;
    Out out;
    Err err;
    bool verbose;
};

const StreamCase kStreams[] = {
    {"StdoutDevFull", Out::DevFull, Err::Pipe, false},
    {"StdoutClosed", Out::Closed, Err::Pipe, false},
    {"StderrClosedVerbose", Out::Pipe, Err::Closed, true},
    {"PipeClosedEarly", Out::PipeClosedEarly, Err::Pipe, false},
};

struct CommandCase {
    const char* name;
    Args args;
    bool runsUntilStopped;
};

const CommandCase kCommands[] = {
    {"Identify", {"identify"}, false},
    {"ConfigShow", {"config", "show"}, false},
    {"ConfigSaveStdout", {"config", "save", "-"}, false},
    {"InputsWatch", {"inputs", "--watch", "50"}, true},
    {"Scan", {"scan", "--from", "4", "--to", "6"}, false},
    {"ServeFirstLine", {"serve", "--listen", "127.0.0.1:0"}, true},
};

// What each stream case must end with. Lost output is exit 1 with the reason in Czech on
// standard error; a reader that went away is the SIGPIPE it raised (128 + 13), or exit 1
// where the command ends on its own first (a scan stops, serve ignores the signal).
int Expected(const StreamCase& s, const CommandCase& c) {
    if (s.out == Out::PipeClosedEarly) {
        const std::string name = c.name;
        if (name == "ServeFirstLine" || name == "Scan") return 1;
        return 128 + SIGPIPE;
    }
    return 1;
}

class Streams : public ::testing::TestWithParam<bool> { // true: the serial line, else UDP
  protected:
    Streams() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        module = &bus.AddModule({.address = 5, .model = 612, .firmware = 300});
        WriteFile(dir / "empty.ini", "");
        connection = {"--settings", (dir / "empty.ini").string(), "--address", "5", "--timeout",
                      "300"};
        if (GetParam()) {
            bus.LinkComPort(kCom);
            connection.insert(connection.end(), {"--com", std::to_string(kCom)});
        } else {
            connection.insert(connection.end(),
                              {"--lan", "127.0.0.1:" + std::to_string(bus.ServeUdp())});
        }
    }

    TempDir dir;
    dxsim::VirtualBus bus;
    dxsim::VirtualModule* module = nullptr;
    Args connection;
};

// Every stream case against every command that prints: the expected exit status, the
// reason on standard error where it can be written, and not one byte on the line that
// forms no request.
TEST_P(Streams, LostOutputIsAFailureAndNeverReachesTheLine) {
    for (const StreamCase& s : kStreams) {
        for (const CommandCase& c : kCommands) {
            const std::string what = std::string(s.name) + " x " + c.name;
            Args args = connection;
            if (s.verbose) args.push_back("-v");
            args.insert(args.end(), c.args.begin(), c.args.end());
            if (GetParam() && std::string(c.name) == "Scan")
                args.insert(args.end(), {"--speeds", "9600"});
            const size_t strayBefore = bus.StrayBytes();
            const Ended e = RunWith(args, s.out, s.err, c.runsUntilStopped && s.out == Out::Pipe);
            EXPECT_FALSE(e.timedOut) << what;
            EXPECT_EQ(e.exitCode, Expected(s, c)) << what << ": " << e.err;
            EXPECT_EQ(bus.StrayBytes(), strayBefore) << what << ": bytes on the line";
            EXPECT_FALSE(HasEnglishSystemText(e.err)) << what << ": " << e.err;
            if (s.out == Out::DevFull) {
                EXPECT_NE(e.err.find("disk je plný"), std::string::npos) << what << ": " << e.err;
            } else if (s.out == Out::Closed) {
                EXPECT_NE(e.err.find("výstup je zavřený"), std::string::npos)
                    << what << ": " << e.err;
            }
            // Nothing claims success for a file that went nowhere.
            EXPECT_EQ(e.err.find("uložena na standardní výstup"), std::string::npos)
                << what << ": " << e.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, Streams, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Pty" : "Udp";
                         });

// --help and --version of the three programs: into a full disk exit 1 with a message,
// into a closed output exit 1, into a pipe 0.
TEST(StreamsHelp, HelpAndVersionThatCannotBeWrittenFail) {
    std::vector<const char*> programs = {DX_CLI_PATH, DX_SIM_PATH};
#ifdef DX_GUI_PATH
    programs.push_back(DX_GUI_PATH);
#endif
    for (const char* program : programs) {
        for (const char* option : {"--help", "--version"}) {
            const std::string what = std::string(program) + " " + option;
            const Ended full = RunWith({option}, Out::DevFull, Err::Pipe, false, program);
            EXPECT_EQ(full.exitCode, 1) << what;
            EXPECT_FALSE(full.err.empty()) << what;
            if (program == std::string(DX_CLI_PATH)) {
                EXPECT_NE(full.err.find("disk je plný"), std::string::npos) << full.err;
            }
            EXPECT_EQ(RunWith({option}, Out::Closed, Err::Pipe, false, program).exitCode, 1)
                << what;
            const Ended ok = RunWith({option}, Out::Pipe, Err::Pipe, false, program);
            EXPECT_EQ(ok.exitCode, 0) << what << ": " << ok.err;
            EXPECT_FALSE(ok.out.empty()) << what;
        }
    }
}

// The virtual module started with its output closed: its report cannot be written, so it
// does not run on unseen (exit 1), and its line never gets the report.
TEST(StreamsSim, TheVirtualModuleWithItsOutputClosedStops) {
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    for (const Out out : {Out::Closed, Out::DevFull}) {
        const Ended e = RunWith({"--udp", "0"}, out, Err::Pipe, false, DX_SIM_PATH);
        EXPECT_FALSE(e.timedOut);
        EXPECT_EQ(e.exitCode, 1) << e.err;
    }
}

// --- The record of a load, and what it leaves out -----------------------------------

class Load : public ::testing::Test {
  protected:
    Load() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        module = &bus.AddModule({.address = 5, .model = 612, .firmware = 300});
        WriteFile(dir / "empty.ini", "");
        connection = {"--settings", (dir / "empty.ini").string(),
                      "--address",  "5",
                      "--lan",      "127.0.0.1:" + std::to_string(bus.ServeUdp())};
    }
    ToolRun Tool(Args args) {
        Args all = connection;
        all.insert(all.end(), args.begin(), args.end());
        return RunTool(all);
    }
    // The module's own file with some lines changed.
    std::string Edited(const std::vector<std::pair<std::string, std::string>>& changes) {
        EXPECT_EQ(Tool({"config", "save", (dir / "own.dxcfg").string()}).exitCode, 0);
        std::string text = ReadFile(dir / "own.dxcfg");
        for (const auto& [from, to] : changes) {
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) text.replace(at, from.size(), to);
        }
        const std::string path = (dir / "edited.dxcfg").string();
        WriteFile(path, text);
        return path;
    }

    TempDir dir;
    dxsim::VirtualBus bus;
    dxsim::VirtualModule* module = nullptr;
    Args connection;
};

std::vector<json> JsonLines(const std::string& out) {
    std::vector<json> docs;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        docs.push_back(json::parse(line));
    return docs;
}

TEST_F(Load, CommunicationKeysLeftOutAreNamedAndTheDifferenceRemains) {
    const std::string file = Edited({{"speed = 9600", "speed = 19200"}});
    for (const bool dry : {true, false}) {
        Args args{"--json", "config", "load", file};
        if (dry) args.push_back("--dry-run");
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.exitCode, 4) << r.out << r.err; // as config diff: differences remain
        const json doc = JsonLines(r.out).back();
        EXPECT_EQ(doc.at("ok"), true);
        ASSERT_EQ(doc.at("left_out").size(), 1u) << doc.dump();
        EXPECT_EQ(doc.at("left_out")[0].at("key"), "communication.speed");
        EXPECT_EQ(doc.at("left_out")[0].at("module"), "9600");
        EXPECT_EQ(doc.at("left_out")[0].at("file"), "19200");
    }
    const ToolRun text = Tool({"config", "load", file});
    EXPECT_EQ(text.exitCode, 4);
    EXPECT_EQ(text.out.find("není co zapsat"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("communication.speed: v modulu 9600, v souboru 19200"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(module->Register(dx::reg::SpeedCode), 4); // 9600 still
    // Nothing differs: nothing to write, exit 0.
    const ToolRun same = Tool({"config", "load", (dir / "own.dxcfg").string()});
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_NE(same.out.find("není co zapsat"), std::string::npos) << same.out;
}

TEST_F(Load, EachRegisterIsRecordedAsItIsWrittenAndDryRunPrintsTheSame) {
    const std::string file = Edited({{"period = 0", "period = 30"}, {"DIN0 = 0", "DIN0 = 1"}});
    const ToolRun dry = Tool({"--json", "config", "load", file, "--dry-run"});
    const ToolRun load = Tool({"--json", "config", "load", file});
    for (const ToolRun* r : {&dry, &load}) {
        EXPECT_EQ(r->exitCode, 0) << r->err;
        const std::vector<json> docs = JsonLines(r->out);
        ASSERT_EQ(docs.size(), 3u) << r->out; // two registers, then the summary
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(docs[i].at("record"), "register") << docs[i].dump();
            EXPECT_EQ(docs[i].at("dry_run"), r == &dry);
            EXPECT_EQ(docs[i].at("result"), r == &dry ? "not_written" : "verified");
        }
        EXPECT_EQ(docs[0].at("register"), dx::reg::kDinNegation[0]);
    }
    EXPECT_EQ(module->Register(dx::reg::ValidityPeriod), 30);
    const ToolRun text = Tool({"config", "load", (dir / "own.dxcfg").string()});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find(": zapsáno a ověřeno\n"), std::string::npos) << text.out;
}

// Killed midway, SIGKILL included: every register the output names as verified is in the
// module, and at most the one in flight is missing from the output.
TEST_F(Load, KilledMidwayTheWrittenRegistersAreOnItsOutput) {
    std::vector<std::pair<std::string, std::string>> changes;
    for (const char* key : {"reg36 = 0", "reg39 = 0", "reg42 = 0", "reg37 = 0", "reg40 = 0",
                            "reg43 = 0", "reg35 = 0", "reg38 = 0", "reg41 = 0"})
        changes.emplace_back(key, std::string(key).substr(0, 8) + "77");
    const std::string file = Edited(changes);
    bus.SetReplyDelay(std::chrono::milliseconds(60));
    Args args = connection;
    args.insert(args.end(), {"--json", "config", "load", file});
    ToolProcess load(args);
    // Two registers recorded: the load is under way.
    std::vector<json> records;
    for (int i = 0; i < 2; ++i) {
        const std::string line = load.NextLine(20000);
        ASSERT_FALSE(line.empty()) << "no record";
        records.push_back(json::parse(line));
    }
    EXPECT_EQ(load.Stop(SIGKILL), -1);
    for (const json& r : JsonLines(load.Rest()))
        records.push_back(r);
    size_t inModule = 0;
    for (uint8_t r = 35; r <= 43; ++r)
        inModule += module->Register(r) == 77;
    ASSERT_LT(inModule, 9u) << "the load ended before the kill";
    for (const json& r : records) {
        ASSERT_EQ(r.at("record"), "register") << r.dump();
        EXPECT_EQ(r.at("result"), "verified");
        EXPECT_EQ(module->Register(r.at("register").get<uint8_t>()), 77) << r.dump();
    }
    EXPECT_GE(records.size() + 1, inModule);
}

TEST_F(Load, AnInputThatIsItsOwnOutputIsRefused) {
    for (const char* action : {"diff", "load"}) {
        const ToolRun r = Tool({"config", action, "/dev/stdout"});
        EXPECT_EQ(r.exitCode, 2) << action << ": " << r.err;
        EXPECT_NE(r.err.find("standardní výstup tohoto příkazu"), std::string::npos) << r.err;
    }
}

// --- Czech system texts ---------------------------------------------------------------

// Every error a file, a stream or a port can meet has Czech words of its own; the C
// locale's English never ends up inside a Czech message.
TEST(CzechSystemTexts, EveryErrorTheProgramMeetsHasCzechWords) {
    for (const int e :
         {EACCES,       EPERM,     EFBIG,        EAGAIN,  EISDIR,     ENXIO,        ENOSPC,
          EROFS,        ELOOP,     ENOTDIR,      EBUSY,   ENOENT,     EBADF,        EIO,
          EPIPE,        EEXIST,    ENAMETOOLONG, EMFILE,  ENFILE,     EXDEV,        ENODEV,
          EINVAL,       EINTR,     EDQUOT,       ETXTBSY, EADDRINUSE, ECONNREFUSED, ENETUNREACH,
          EHOSTUNREACH, ETIMEDOUT, EADDRNOTAVAIL}) {
        const std::error_code error(e, std::generic_category());
        const std::string text = dx::SystemErrorText(error);
        EXPECT_NE(text, error.message()) << e;
        EXPECT_FALSE(HasEnglishSystemText(text)) << text;
    }
}

// The message paths of dx61x that carry a system error, each fed a real one.
TEST_F(Load, EachMessagePathGivesTheReasonInCzech) {
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "loop", dir / "loop");
    WriteFile(dir / "plain", "x");
    const std::string folder = (dir / "folder").string(), loop = (dir / "loop").string(),
                      notDir = (dir / "plain" / "a.dxcfg").string();
    const Args cases[] = {
        {"config", "diff", folder}, {"config", "load", loop},   {"config", "diff", notDir},
        {"config", "save", folder}, {"config", "save", notDir}, {"config", "load", "/dev/full"},
    };
    for (const Args& c : cases) {
        const ToolRun r = Tool(c);
        EXPECT_NE(r.exitCode, 0) << c[1];
        EXPECT_NE(r.err.find("oubor"), std::string::npos) << c[1] << ": " << r.err;
        EXPECT_FALSE(HasEnglishSystemText(r.err)) << r.err;
    }
    for (const std::string& settings : {folder, loop}) {
        const ToolRun r = RunTool({"--settings", settings, "identify"});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_FALSE(HasEnglishSystemText(r.err)) << r.err;
    }
}

// --- A refused open leaves the holder's port alone -----------------------------------

bool PortExclusive(const std::string& device) {
    // Root opens past the flag and can read it; anyone else is kept out by it.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY;
    int exclusive = 0;
    ::ioctl(fd, TIOCGEXCL, &exclusive);
    ::close(fd);
    return exclusive != 0;
}

// Both programs as this user (root here: the flag does not keep root out, the lock finds
// the holder), and both as the user nobody (whom the flag itself keeps out), on a real
// pseudo-terminal.
class Exclusive : public ::testing::TestWithParam<bool> {}; // true: as the user nobody

TEST_P(Exclusive, ARefusedOpenLeavesTheHoldersLockInPlace) {
    const bool otherUser = GetParam();
    const passwd* nobody = ::getpwnam("nobody");
    if (otherUser && (::getuid() != 0 || !nobody || ::access("/usr/bin/setpriv", X_OK) != 0))
        GTEST_SKIP() << "needs root, the user nobody and setpriv to run as another user";
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    dxsim::VirtualBus bus;
    bus.AddModule({.address = 5, .model = 612, .firmware = 300});
    const std::string device = bus.ServePty();
    bus.LinkComPort(kCom);
    WriteFile(dir / "empty.ini", "");
    Args line = {"--settings", (dir / "empty.ini").string(),
                 "--com",      std::to_string(kCom),
                 "--address",  "5"};
    std::string program = DX_CLI_PATH;
    if (otherUser) {
        // The line and the folder of its COM link become the user's.
        ASSERT_EQ(::chown(device.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            ASSERT_EQ(::lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chown(dir.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        line.insert(line.begin(),
                    {"--reuid=" + std::to_string(nobody->pw_uid),
                     "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", DX_CLI_PATH});
        program = "/usr/bin/setpriv";
    }
    Args watch = line;
    watch.insert(watch.end(), {"--json", "inputs", "--watch", "100"});
    ToolProcess holder(program, watch);
    ASSERT_FALSE(holder.NextLine().empty());
    ASSERT_TRUE(PortExclusive(device));
    for (int round = 0; round < 2; ++round) {
        Args second = line;
        second.insert(second.end(), {"--json", "identify"});
        const ToolRun refused = RunTool(second, program);
        EXPECT_EQ(refused.exitCode, 1) << refused.out;
        EXPECT_EQ(json::parse(refused.out).at("error").at("code"), 32) << refused.out;
        // The flag stays while the virtual module hears the refused program's close (it
        // clears a flag only when nobody holds the line any more).
        const auto watchUntil = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        bool held = true;
        while (held && std::chrono::steady_clock::now() < watchUntil) {
            held = PortExclusive(device);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(held) << "round " << round;
    }
    EXPECT_EQ(holder.Stop(SIGINT), 0);
    // The holder gone, the port is free again.
    Args after = line;
    after.push_back("identify");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int code = -1;
    while ((code = RunTool(after, program).exitCode) != 0 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Users, Exclusive, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "AsNobody" : "AsThisUser";
                         });

} // namespace
} // namespace dxtest
