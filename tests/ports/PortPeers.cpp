#include "PortPeers.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ChildProcess.h"
#include "ComPortMap.h"

extern char** environ;

namespace porttest {
namespace {

constexpr uid_t kNobody = 65534;

// A pid of zero or less means spawning failed, so there is nothing to stop. Waiting after the
// signal reaps the child, retrying when a signal interrupts the wait.
void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The input is opened as descriptor 0 with O_NOCTTY, so a terminal never becomes the child's
// controlling terminal. posix_spawn does not search PATH, so args[0] must be a full path. Returns
// -1 on failure.
pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

Pty::Pty() {
    // O_CLOEXEC keeps the master out of spawned children, so Close() here really removes the line.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // On any failure device_ stays empty.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) == 0) device_ = name;
}

void Pty::Close() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

OtherProgram::OtherProgram(const std::filesystem::path& device) {
    pid_ = Spawn({"/bin/sleep", "60"}, device);
    // It holds the device once it runs as sleep: wait until it does.
    struct stat wanted {};
    if (pid_ <= 0 || ::stat(device.c_str(), &wanted) != 0) return;
    const std::string proc = "/proc/" + std::to_string(pid_);
    for (int i = 0; i < 500; ++i) {
        struct stat held {};
        std::error_code ec;
        // Until exec completes, /proc shows the forked test image, so the executable's name is
        // checked too.
        if (::stat((proc + "/fd/0").c_str(), &held) == 0 && held.st_rdev == wanted.st_rdev &&
            std::filesystem::read_symlink(proc + "/exe", ec).filename() == "sleep")
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

OtherProgram::~OtherProgram() {
    Stop(pid_);
}

TerminalSession::TerminalSession(const std::filesystem::path& device) {
    // A new session, whose first terminal opened (without O_NOCTTY) becomes its own.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A new session has no controlling terminal, so opening the device without O_NOCTTY below
    // attaches it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, device.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char sleep[] = "/bin/sleep", seconds[] = "60";
    char* argv[] = {sleep, seconds, nullptr};
    if (::posix_spawn(&pid_, argv[0], &actions, &attributes, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    struct stat wanted {};
    if (pid_ <= 0 || ::stat(device.c_str(), &wanted) != 0) return;
    // The terminal is the session's once the kernel says so (field 7 of its stat).
    const std::string stat = "/proc/" + std::to_string(pid_) + "/stat";
    for (int i = 0; i < 500 && !started_; ++i) {
        std::ifstream in(stat);
        std::string text;
        std::getline(in, text);
        unsigned tty = 0;
        const size_t end = text.rfind(')');
        // Parsing starts after the last ')' because the command name may itself contain spaces or
        // parentheses. It then skips state, ppid, pgrp and session. Example: tty_nr 34817 is
        // 0x8801, giving major 136 and minor 1.
        if (end != std::string::npos &&
            std::sscanf(text.c_str() + end + 1, " %*c %*d %*d %*d %u", &tty) == 1)
            started_ = ::makedev((tty >> 8) & 0xFFF, (tty & 0xFF) | ((tty >> 12) & 0xFFF00)) ==
                       wanted.st_rdev;
        if (!started_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TerminalSession::~TerminalSession() {
    Stop(pid_);
}

VirtualModule::VirtualModule(unsigned comPort) {
    const std::string program = std::string(DX_BINARY_DIR) + "/bin/dx61x-sim";
    pid_ = Spawn({program, "--module", "1", "--com", std::to_string(comPort), "--no-console"},
                 "/dev/null");
    // Started once COM<n> in the ports folder resolves to a device.
    for (int i = 0; i < 500 && pid_ > 0 && !started_; ++i) {
        started_ = !dxports::LinkedDevice(dxports::ComPortName(comPort)).empty();
        if (!started_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

VirtualModule::~VirtualModule() {
    Stop(pid_);
}

std::string RunAsNobody(const std::function<std::string()>& fn) {
    // Callers check for the "SKIP " prefix and skip the test.
    if (::geteuid() != 0) return "SKIP not root: the test runs as the user it is";
    const auto child = dxtest::RunInChild([&]() -> std::string {
        if (!dxtest::BecomeUser(kNobody, kNobody)) return "SKIP cannot become nobody";
        return fn();
    });
    // A child killed by a signal yields text that fails the comparison instead of skipping.
    return child.exited ? child.text : "child ended by signal " + std::to_string(child.signal);
}

void OpenToEveryone(const std::filesystem::path& folder) {
    std::error_code ec;
    ::chmod(folder.c_str(), 0755);
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
}

} // namespace porttest
