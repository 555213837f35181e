/*
 * Runs child programs with their standard output on a pipe. ServeProcess starts the CLI and reads
 * its first output line to learn the port. A test can then read further lines, check whether the
 * child still runs, or signal it and collect its exit code; the destructor kills and reaps a child
 * still running. RunProgram instead reads all output to end of file and then reaps. buffer_ keeps
 * bytes read past the last returned line, so successive NextLine calls share it.
 */
#include "ServeProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace dxtest {
namespace {

// Standard error goes to errPath, or with standard output when errPath is "&1".
int Spawn(const std::vector<std::string>& argv, int& outFd, const std::string& errPath) {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child except the copies dup2 places on
    // descriptors 1 and 2.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (errPath == "&1")
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    else if (!errPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a full path.
    const int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) throw std::runtime_error("posix_spawn " + argv[0]);
    outFd = out[0];
    return pid;
}

} // namespace

ServeProcess::ServeProcess(const std::vector<std::string>& args, const std::string& errPath) {
    std::vector<std::string> argv{DX_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = Spawn(argv, outFd_, errPath);
    const std::string line = NextLine();
    const size_t colon = line.rfind(':');
    if (line.find("Modbus TCP") != std::string::npos && colon != std::string::npos)
        port_ = std::stoi(line.substr(colon + 1));
}

ServeProcess::~ServeProcess() {
    if (pid_ > 0 && Running()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
}

std::string ServeProcess::NextLine(int waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // Lines already buffered are returned before any wait, one per call.
        if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd p{outFd_, POLLIN, 0};
        // A poll timeout or interruption loops back to the deadline check.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[512];
        const ssize_t n = ::read(outFd_, chunk, sizeof chunk);
        // End of file returns "", just like an empty line would.
        if (n <= 0) return {};
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

bool ServeProcess::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    // Reaping clears pid_, so later calls never signal a recycled pid.
    pid_ = -1;
    return false;
}

int ServeProcess::Stop(int signal, int waitMs) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // On timeout pid_ is kept, and the destructor then sends SIGKILL.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

std::string RunProgram(const std::vector<std::string>& argv, int& exitCode, bool withErrors) {
    int outFd = -1;
    const int pid = Spawn(argv, outFd, withErrors ? "&1" : "");
    std::string out;
    char chunk[4096];
    for (ssize_t n; (n = ::read(outFd, chunk, sizeof chunk)) != 0;) {
        if (n < 0) {
            // Other read errors end the output early.
            if (errno == EINTR) continue;
            break;
        }
        out.append(chunk, static_cast<size_t>(n));
    }
    ::close(outFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

} // namespace dxtest
