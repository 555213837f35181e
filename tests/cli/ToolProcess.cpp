/*
 * Starts a program as a child process with its standard output, and optionally its standard error,
 * on pipes, then reads what it writes. RunTool polls both pipes until each reaches end of file and
 * only then reaps the child. ToolProcess keeps the child's pid and the read end of its output, and
 * gathers partial reads in buffer_ so that NextLine can return whole lines and Rest the remainder.
 * Stop, CloseOutputAndWait and the destructor reap the child and set pid_ to -1, so the child is
 * waited for only once.
 */
#include "ToolProcess.h"

#include <utility>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dxtest {
namespace {

// The pointers borrow from program and args, so both must outlive the returned vector; the
// trailing null ends the list as posix_spawn requires.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts the program with its standard output (and error, when asked) on pipes.
int Spawn(const std::string& program, const std::vector<std::string>& args, int& outFd,
          int* errFd) {
    int out[2], err[2] = {-1, -1};
    // O_CLOEXEC closes the pipe descriptors in the child at exec. The dup2 copies onto descriptors
    // 1 and 2 do not carry the flag, so only they survive.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (errFd && ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (errFd) posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    auto argv = Argv(program, args);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (errFd) ::close(err[1]);
    if (rc != 0) throw std::runtime_error("posix_spawn " + program);
    outFd = out[0];
    if (errFd) *errFd = err[0];
    return pid;
}

int ExitCodeOf(int status) {
    // A normal exit(3) gives 3, while death by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ToolRun RunTool(const std::vector<std::string>& args, const std::string& program) {
    ToolRun run;
    int outFd = -1, errFd = -1;
    const int pid = Spawn(program, args, outFd, &errFd);
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    // Counts the pipes that have not yet reached end of file.
    int open = 2;
    while (open > 0) {
        // An interrupted poll loops again; any other poll error stops reading.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR are included so the final read returns 0 and the pipe gets
            // closed; a closed pipe is marked by fd -1.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            // A read of 0 (end of file) or an error closes that pipe and stops polling it.
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // The child is reaped only after both pipes are closed, so it cannot block on a full pipe
    // while we wait.
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = ExitCodeOf(status);
    return run;
}

ToolProcess::ToolProcess(const std::vector<std::string>& args) {
    // No error pipe, so the child's standard error goes wherever the test's own goes.
    pid_ = Spawn(DX_CLI_PATH, args, outFd_, nullptr);
}

ToolProcess::ToolProcess(const std::string& program, const std::vector<std::string>& args) {
    pid_ = Spawn(program, args, outFd_, nullptr);
}

int ToolProcess::CloseOutputAndWait() {
    if (outFd_ >= 0) ::close(outFd_);
    outFd_ = -1;
    // The pid is already reaped or was never started.
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return ExitCodeOf(status);
}

std::string ToolProcess::Rest() {
    for (;;) {
        pollfd fd{outFd_, POLLIN, 0};
        // Stops at end of file or after 10 seconds without new output.
        if (outFd_ < 0 || ::poll(&fd, 1, 10000) <= 0) break;
        char chunk[4096];
        const ssize_t n = ::read(outFd_, chunk, sizeof chunk);
        if (n <= 0) break;
        buffer_.append(chunk, static_cast<size_t>(n));
    }
    return std::exchange(buffer_, {});
}

ToolProcess::~ToolProcess() {
    // A child that still runs is killed and reaped, so no zombie remains.
    if (pid_ > 0) Stop(SIGKILL);
    if (outFd_ >= 0) ::close(outFd_);
}

std::string ToolProcess::NextLine(int waitMs) {
    for (;;) {
        if (const size_t nl = buffer_.find('\n'); nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        pollfd fd{outFd_, POLLIN, 0};
        // A time-out or error gives an empty string and leaves any partial line in buffer_ for the
        // next call.
        if (::poll(&fd, 1, waitMs) <= 0) return {};
        char chunk[4096];
        const ssize_t n = ::read(outFd_, chunk, sizeof chunk);
        if (n <= 0) return {};
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

int ToolProcess::Stop(int signal) {
    // After a previous Stop or CloseOutputAndWait there is nothing left to signal.
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return ExitCodeOf(status);
}

} // namespace dxtest
