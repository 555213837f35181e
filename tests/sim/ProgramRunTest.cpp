// The dx61x-sim program as a person runs it: it says where it listens, serves there,
// obeys its console, and stops cleanly (COM link removed) at the end of its input, on
// SIGINT and on SIGTERM.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ComPortMap.h"
#include "QLinkFrame.h"
#include "TempDir.h"
#include "UniqueFd.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kProgram = std::string(DX_REAL_DRIVER_DIR) + "/dx61x-sim";

// The program with pipes on its standard input and output (and, when asked, its error
// output on the same pipe); killed if a test leaves it.
class Running {
  public:
    // Leaves pid_ at -1, so Started() is false, if a pipe cannot be made or the spawn fails. When
    // withErrors is set, standard error goes into the same pipe as standard output, so refusals
    // written there are read like any other output.
    explicit Running(std::vector<std::string> args, bool withErrors = false) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (withErrors) posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        // The child closes its copies of the parent's pipe ends. If it kept in[1] open, its
        // standard input would never reach end of input, and CloseInput could not stop it.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), kProgram);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, kProgram.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps only the write end of the child's input and the read end of its output.
        // Because it closed the child's ends just above, ReadAll sees end of file once the program
        // exits.
        stdin_ = dxsim::UniqueFd(in[1]);
        stdout_ = dxsim::UniqueFd(out[0]);
    }
    // A program that WaitExit never saw end is killed and reaped, so no process or zombie outlives
    // the test.
    ~Running() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }

    // Reads the output until a whole line holds the marker; the rest of that line after
    // the marker, or nothing after the time-out.
    std::optional<std::string> WaitFor(const std::string& marker,
                                       std::chrono::milliseconds within = 5s) {
        const auto end = Clock::now() + within;
        while (true) {
            // Output up to and including the matched line is dropped. Successive calls must
            // therefore name markers in the order the program prints them. A marker whose line has
            // no newline yet keeps the loop reading.
            if (const size_t at = output_.find(marker); at != std::string::npos) {
                const size_t eol = output_.find('\n', at);
                if (eol != std::string::npos) {
                    std::string rest = output_.substr(at + marker.size(), eol - at - marker.size());
                    output_.erase(0, eol + 1);
                    return rest;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{stdout_.Get(), POLLIN, 0};
            // A time-out, a poll error, end of file or a read error all end the wait with nullopt.
            // Whatever was read stays in output_.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buf[512];
            const ssize_t n = ::read(stdout_.Get(), buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            output_.append(buf, static_cast<size_t>(n));
        }
    }
    // Everything it writes until it closes its output.
    std::string ReadAll() {
        char buf[512];
        // Returns only when every write end of the output pipe is closed, which in practice means
        // the program has exited.
        for (ssize_t n; (n = ::read(stdout_.Get(), buf, sizeof buf)) > 0;)
            output_.append(buf, static_cast<size_t>(n));
        return output_;
    }
    void Type(const std::string& line) {
        // An ASSERT in a void helper returns only from this helper, not from the test. A short
        // write records a failure and the test carries on.
        ASSERT_EQ(::write(stdin_.Get(), line.data(), line.size()), ssize_t(line.size()));
    }
    // Closing the only write end of the child's standard input gives the program end of input.
    void CloseInput() { stdin_.Reset(); }
    void Signal(int signal) { ::kill(pid_, signal); }
    // The exit code, or -1 when it did not exit by itself in time.
    int WaitExit(std::chrono::milliseconds within = 5s) {
        const auto end = Clock::now() + within;
        while (Clock::now() < end) {
            int status = 0;
            // WNOHANG lets the loop give up at the deadline. Once reaped, pid_ becomes -1 so the
            // destructor does not signal a pid that may have been reused. Death by a signal also
            // gives -1.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    dxsim::UniqueFd stdin_, stdout_;
    std::string output_;
};

// Name characters 1 to 4 of the module at the address, asked over UDP.
std::string IdentifyOverUdp(uint16_t port, uint8_t address) {
    // Sends one QLink request (command 200, object 0) to the loopback port and waits up to 2 s for
    // one datagram. The first data byte is dropped, so model 612 yields "DX-6". The result is ""
    // on time-out or on a reply DecodeQLink refuses.
    dxsim::UniqueFd s(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto f = dxwire::EncodeQLink({dxwire::kQLinkRequest, address, 200, 0, {}});
    ::sendto(s.Get(), f.data(), f.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    pollfd p{s.Get(), POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return "";
    uint8_t buf[64];
    const ssize_t n = ::recv(s.Get(), buf, sizeof buf, 0);
    // A failed recv counts as zero bytes, which goes to DecodeQLink as an empty buffer.
    const auto r = dxwire::DecodeQLink(buf, n > 0 ? static_cast<size_t>(n) : 0);
    if (!r) return "";
    return std::string(r->data.begin() + 1, r->data.end());
}

// The order must match the names array in StopName, which is indexed by these values.
enum class Stop { EndOfInput, Quit, Sigint, Sigterm };

class ProgramRun : public testing::TestWithParam<Stop> {};

TEST_P(ProgramRun, ServesObeysAndStopsCleanly) {
    // XDG_CONFIG_HOME points at a fresh directory before the spawn. The child inherits it through
    // environ, and the dxports calls below run in this process with the same setting.
    dxtest::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // The test takes the UDP port from what the program prints, so "--udp 0" needs no fixed port.
    Running sim({"--module", "5,model=612", "--udp", "0", "--com", "9"});
    ASSERT_TRUE(sim.Started());
    const auto port = sim.WaitFor("QLink-2 over UDP on 127.0.0.1:");
    ASSERT_TRUE(port);
    const auto device = sim.WaitFor("serial line (QLink-2 and Modbus RTU): ");
    ASSERT_TRUE(device);
    ASSERT_TRUE(sim.WaitFor("COM9 stands for it"));
    EXPECT_EQ(dxports::DeviceForComPort(9), *device);

    // std::stoi throws if the printed port is not a number, which fails the test.
    EXPECT_EQ(IdentifyOverUdp(static_cast<uint16_t>(std::stoi(*port)), 5), "DX-6");
    // Both commands go in one write; the markers below are searched in the order show prints them.
    sim.Type("in 5 0x3\nshow 5\n");
    EXPECT_TRUE(sim.WaitFor("inputs  DIN3..0 0011"));
    // The UDP identify above should be the only request the module has counted so far.
    EXPECT_TRUE(sim.WaitFor("requests 1,"));

    switch (GetParam()) {
    case Stop::EndOfInput:
        sim.CloseInput();
        break;
    case Stop::Quit:
        sim.Type("quit\n");
        break;
    case Stop::Sigint:
        sim.Signal(SIGINT);
        break;
    case Stop::Sigterm:
        sim.Signal(SIGTERM);
        break;
    }
    // Every way of stopping must give exit code 0 within the default 5 s.
    EXPECT_EQ(sim.WaitExit(), 0);
    // After a clean stop, the COM9 link must be gone, so LinkedDevice returns an empty path.
    EXPECT_EQ(dxports::LinkedDevice("COM9"), std::filesystem::path());
}

std::string StopName(const testing::TestParamInfo<Stop>& row) {
    const char* const names[] = {"EndOfInput", "Quit", "Sigint", "Sigterm"};
    // Indexed by the enum's underlying value, so the array must follow the declaration order of
    // Stop.
    return names[static_cast<int>(row.param)];
}

INSTANTIATE_TEST_SUITE_P(Sim, ProgramRun,
                         testing::Values(Stop::EndOfInput, Stop::Quit, Stop::Sigint, Stop::Sigterm),
                         StopName);

TEST(ProgramRunOptions, BadOptionIsRefusedWithExitCode2) {
    // Model 699 is refused at start-up, and the program must leave with exit code 2 rather than
    // serve.
    Running sim({"--module", "5,model=699"});
    ASSERT_TRUE(sim.Started());
    EXPECT_EQ(sim.WaitExit(), 2);
}

// Without a console nothing flushes the output: what it reports must still arrive line
// by line, or a script cannot learn the port or the serial line while it runs.
TEST(ProgramRunOptions, ReportsLineByLineWithoutAConsole) {
    // Uses joined option values to start without a console, so nothing typed forces output out.
    Running sim({"--module=5", "--udp=0", "--no-console"});
    ASSERT_TRUE(sim.Started());
    const auto port = sim.WaitFor("QLink-2 over UDP on 127.0.0.1:");
    ASSERT_TRUE(port);
    EXPECT_EQ(IdentifyOverUdp(static_cast<uint16_t>(std::stoi(*port)), 5), "DX-6");
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.WaitExit(), 0);
}

TEST(ProgramRunOptions, AnswersHelpVersionAndUnknownOptions) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string firstLine;
        size_t lines; // 0: any number
    };
    const Case cases[] = {
        {{"--help"}, 0, "dx61x-sim: virtual DX-610..DX-614 modules", 0},
        {{"-h"}, 0, "dx61x-sim: virtual DX-610..DX-614 modules", 0},
        {{"--version"}, 0, "dx61x-sim (W_DX610) 3.00", 0},
        {{"--frobnicate"},
         2,
         "dx61x-sim: unknown or ambiguous option --frobnicate (try --help)",
         1},
    };
    for (const Case& c : cases) {
        // Standard error is captured too, because the refusal of an unknown option must appear in
        // the output.
        Running sim(c.args, true);
        ASSERT_TRUE(sim.Started());
        // Reading to end of file before WaitExit keeps a long help text from filling the pipe and
        // blocking the program's exit.
        const std::string out = sim.ReadAll();
        EXPECT_EQ(sim.WaitExit(), c.exitCode) << c.args[0];
        // rfind(firstLine, 0) == 0 holds only when the first output line starts with firstLine.
        EXPECT_EQ(out.substr(0, out.find('\n')).rfind(c.firstLine, 0), 0u) << out;
        if (c.lines) {
            // Counts newline characters, so "1" means exactly one complete line was written.
            EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), '\n')), c.lines)
                << out;
        }
    }
}

} // namespace
