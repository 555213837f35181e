// A virtual module killed with SIGKILL has no chance to remove its COM link, and the
// kernel gives its pseudo-terminal number to the next terminal that is opened. The
// serial drivers refuse such a link with their own code and write nothing to that
// terminal; the next virtual module removes the link.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ComPortMap.h"
#include "DriverCodes.h"
#include "DriverFixture.h"

extern char** environ;

namespace drvtest {
namespace {

using namespace std::chrono_literals;
namespace code = dxdrv::code;

const std::string kProgram = std::string(DX_REAL_DRIVER_DIR) + "/dx61x-sim";
constexpr unsigned kKilledPort = 69, kNextPort = 70;

// dx61x-sim without its console, its output thrown away (its error output into
// `errors`, when given).
pid_t StartSim(unsigned comPort, const std::filesystem::path& errors = {}) {
    std::vector<std::string> args{kProgram,       "--module", "5",
                                  "--no-console", "--com",    std::to_string(comPort)};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (::posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits (a few seconds at most) until the running virtual module owns the link.
bool WaitForLiveLink(unsigned comPort) {
    const auto name = dxports::ComPortName(comPort);
    for (int i = 0; i < 500; ++i) {
        if (dxports::OwnerOfLink(name) == dxports::LinkOwner::Alive &&
            !dxports::LinkedDevice(name).empty())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

void Stop(pid_t pid, int signal) {
    ::kill(pid, signal);
    ::waitpid(pid, nullptr, 0);
}

TEST_F(DriverTest, LinkOfAKilledVirtualModuleIsRefused) {
    const pid_t killed = StartSim(kKilledPort);
    ASSERT_GT(killed, 0);
    ASSERT_TRUE(WaitForLiveLink(kKilledPort));
    const std::string device = dxports::LinkedDevice(dxports::ComPortName(kKilledPort));
    Stop(killed, SIGKILL);
    EXPECT_EQ(dxports::LinkedDevice(dxports::ComPortName(kKilledPort)), device); // left behind
    EXPECT_EQ(dxports::OwnerOfLink(dxports::ComPortName(kKilledPort)), dxports::LinkOwner::Ended);

    // New terminals until one gets the killed module's number (the kernel hands out the
    // lowest free one; another program on this machine may take it first).
    std::vector<int> masters;
    int taken = -1;
    for (int i = 0; i < 64 && taken < 0; ++i) {
        const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(m, 0);
        masters.push_back(m);
        ASSERT_EQ(::grantpt(m), 0);
        ASSERT_EQ(::unlockpt(m), 0);
        if (device == ::ptsname(m)) taken = m;
    }
    for (const unsigned kind : {kSerial, kModbus}) {
        SCOPED_TRACE(kind);
        Bound driver(kind, kKilledPort);
        EXPECT_EQ(driver.code, code::PortOwnerEnded);
        EXPECT_EQ(dx::StatusMessage(kind, driver.code),
                  "port COM" + std::to_string(kKilledPort) +
                      " patří ukončenému virtuálnímu modulu; spusťte jej znovu nebo zvolte "
                      "jiný port");
    }
    if (taken >= 0) { // nothing reached the terminal that now has that number
        uint8_t b[64];
        EXPECT_EQ(::read(taken, b, sizeof b), -1);
        EXPECT_EQ(errno, EAGAIN);
    } else {
        std::cout << "note: " << device << " was taken by another program meanwhile\n";
    }
    for (const int m : masters)
        ::close(m);

    // The next virtual module cleans up: the stale link and its record go.
    const pid_t next = StartSim(kNextPort);
    ASSERT_GT(next, 0);
    ASSERT_TRUE(WaitForLiveLink(kNextPort));
    EXPECT_EQ(dxports::LinkedDevice(dxports::ComPortName(kKilledPort)), "");
    EXPECT_EQ(dxports::OwnerOfLink(dxports::ComPortName(kKilledPort)), dxports::LinkOwner::None);
    EXPECT_FALSE(std::filesystem::exists(dxports::PortsFolder() / ".COM69.owner"));
    Bound gone(kSerial, kKilledPort);
    EXPECT_EQ(gone.code, code::PortNotMapped);
    Stop(next, SIGTERM); // a clean stop removes its own link and record
    EXPECT_EQ(dxports::LinkedDevice(dxports::ComPortName(kNextPort)), "");
    EXPECT_FALSE(std::filesystem::exists(dxports::PortsFolder() / ".COM70.owner"));
}

TEST_F(DriverTest, ALiveVirtualModuleKeepsItsNumber) {
    const pid_t sim = StartSim(kKilledPort);
    ASSERT_GT(sim, 0);
    ASSERT_TRUE(WaitForLiveLink(kKilledPort));
    // A second one on the same number is refused and leaves the first one's link alone.
    const pid_t second = StartSim(kKilledPort);
    ASSERT_GT(second, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    EXPECT_EQ(dxports::OwnerOfLink(dxports::ComPortName(kKilledPort)), dxports::LinkOwner::Alive);
    Bound driver(kSerial, kKilledPort);
    EXPECT_EQ(driver.code, 0u);
    Stop(sim, SIGTERM);
}

// A COM link a person made (an adapter's stable name, say) is theirs: the virtual module
// refuses that number, says where the link leads, and neither replaces nor removes it.
TEST_F(DriverTest, APersonsOwnComLinkIsNeverTakenOver) {
    const std::filesystem::path adapter = dir / "by-id" / "usb-FTDI_FT232R_USB_UART_A5-if00-port0";
    ASSERT_FALSE(dxports::LinkPort(dxports::ComPortName(kNextPort), adapter));
    const auto errors = dir / "errors.txt";
    const pid_t sim = StartSim(kNextPort, errors);
    ASSERT_GT(sim, 0);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i) {
        ended = ::waitpid(sim, &status, WNOHANG) == sim;
        if (!ended) std::this_thread::sleep_for(10ms);
    }
    if (!ended) Stop(sim, SIGTERM); // it took the number: the end removes the link
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(dxports::LinkedDevice(dxports::ComPortName(kNextPort)), adapter);
    EXPECT_EQ(dxports::OwnerOfLink(dxports::ComPortName(kNextPort)), dxports::LinkOwner::None);
    const std::string said = dxtest::ReadFile(errors);
    EXPECT_NE(said.find("COM70 (a link to " + adapter.string() + ")"), std::string::npos) << said;
    EXPECT_NE(said.find("choose another --com number"), std::string::npos) << said;
}

} // namespace
} // namespace drvtest
