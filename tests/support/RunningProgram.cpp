/*
 * Runs a child program with standard input from /dev/null and its standard output and error merged
 * on one pipe, as leader of a new process group. Output builds up in output_ only through
 * ReadSome, which WaitFor and Finish call in a loop against one deadline. Wait reaps the child by
 * polling and sets pid_ to -1, so pid_ > 0 means "started and not yet reaped" and exited_ keeps
 * Started() true afterwards. The destructor kills the whole group and reaps it if no call did so
 * first.
 */
#include "RunningProgram.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace dxtest {

using Clock = std::chrono::steady_clock;

// Kept entries stay in environ's order and the extra entries follow them. A prefix such as "DX"
// drops both DX_A=1 and DXB=2.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& prefixes,
                                            const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool drop = false;
        for (const auto& p : prefixes)
            drop = drop || v.starts_with(p);
        if (!drop) env.push_back(v);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

RunningProgram::RunningProgram(const std::vector<std::string>& args,
                               const std::vector<std::string>& env) {
    int out[2];
    // When the pipe cannot be made, both pid_ and out_ stay -1: Started() is false and every read
    // gives up at once.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Process group 0 makes the child lead a new group whose id is its own pid, which is why
    // kill(-pid_) reaches the child and everything it started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // posix_spawnp takes non-const char*, so it gets pointers into these copies, which stay alive
    // until the call returns.
    std::vector<std::string> argStrings = args, envStrings = env;
    std::vector<char*> argv, envp;
    for (auto& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawnp(&pid_, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    // The parent's write end is closed just above, so a read sees end of output once the child and
    // its descendants have closed theirs; O_CLOEXEC keeps the read end out of the child.
    out_ = out[0];
}

RunningProgram::~RunningProgram() {
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

std::optional<std::string> RunningProgram::WaitFor(const std::string& marker,
                                                   std::chrono::milliseconds within) {
    const auto end = Clock::now() + within;
    while (true) {
        // Example: with output "a\nready 1\nb" and marker "ready", at is 2, eol is 9 and bol is 1,
        // so "ready 1" is returned. A marker whose line has no newline yet makes it read more.
        if (const size_t at = output_.find(marker); at != std::string::npos) {
            const size_t eol = output_.find('\n', at);
            if (eol != std::string::npos) {
                const size_t bol = output_.rfind('\n', at);
                const size_t begin = bol == std::string::npos ? 0 : bol + 1;
                return output_.substr(begin, eol - begin);
            }
        }
        if (!ReadSome(end)) return std::nullopt;
    }
}

int RunningProgram::Finish(std::chrono::milliseconds within) {
    const auto end = Clock::now() + within;
    // Drains until end of output, a read error or the deadline, then waits for the exit under the
    // same deadline.
    while (ReadSome(end)) {
    }
    return Wait(end);
}

void RunningProgram::Stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    Wait(Clock::now() + std::chrono::seconds(20));
}

bool RunningProgram::ReadSome(Clock::time_point end) {
    // Truncated to whole milliseconds, so less than 1 ms left counts as time up.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    pollfd p{out_, POLLIN, 0};
    if (out_ < 0 || left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
        return false;
    char buf[1024];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    // Returns 0 at end of output, for example after POLLHUP once every writer has closed.
    if (n <= 0) return false;
    output_.append(buf, static_cast<size_t>(n));
    return true;
}

int RunningProgram::Wait(Clock::time_point end) {
    if (pid_ <= 0) return -1;
    while (Clock::now() < end) {
        int status = 0;
        // When the deadline passes first, pid_ stays set, so the destructor still kills and reaps
        // the group. A child ended by a signal gives -1.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            exited_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

} // namespace dxtest
