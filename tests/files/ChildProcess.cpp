/*
 * Forks children to run parts of a test and gets their text back over pipes. Reap reads the text
 * to end-of-file and then collects the exit status. RunInChild uses one pipe. SteppedChild uses
 * two: the child sends 'F' upward after `first`, waits for a byte downward, then sends the text
 * `second` gives. The parent calls WaitFirstDone, Go and Finish in that order. BecomeUser and
 * EnterPrivateMounts are meant to run inside such a child.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dxtest {
namespace {

// A partial write counts as failure, since the whole text must go in one call.
bool WriteText(const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

} // namespace

namespace {

ChildResult Reap(int pid, int fd) {
    ChildResult result;
    char chunk[512];
    ssize_t n;
    // Reading comes before waitpid: a child whose text exceeds the pipe's capacity blocks in write
    // until it is read, so waiting first could hang. End-of-file arrives once every write end is
    // closed, at the child's exit.
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) result.text.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    int status = 0;
    // waitpid is retried after a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

} // namespace

SteppedChild::SteppedChild(std::function<void()> first, std::function<std::string()> second) {
    int down[2], up[2];
    // If either pipe fails, no child is made and pid_ stays -1, so Finish returns an empty result.
    if (::pipe2(down, O_CLOEXEC) != 0) return;
    if (::pipe2(up, O_CLOEXEC) != 0) {
        ::close(down[0]);
        ::close(down[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(down[1]);
        ::close(up[0]);
        // If `first` throws, the child exits with 1 before sending 'F', and WaitFirstDone sees
        // end-of-file.
        try {
            first();
        } catch (...) {
            ::_exit(1);
        }
        // One byte says the first step is done; the next byte is the go.
        char c = 'F';
        // The read returns 0 when Finish closes toChild_ without a Go, so the child exits with 1
        // and never runs `second`.
        if (::write(up[1], &c, 1) != 1 || ::read(down[0], &c, 1) != 1) ::_exit(1);
        std::string text;
        try {
            text = second();
        } catch (const std::exception& e) {
            text = std::string("exception in the child: ") + e.what();
        }
        [[maybe_unused]] const ssize_t n = ::write(up[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    // Only these two ends stay open in the parent. Each unused end is closed on both sides so that
    // end-of-file reaches the reader.
    toChild_ = down[1];
    fromChild_ = up[0];
}

// Reaping here leaves no zombie, and closing toChild_ releases a child still waiting for the go.
SteppedChild::~SteppedChild() {
    if (pid_ > 0) Finish();
}

bool SteppedChild::WaitFirstDone() {
    char c = 0;
    ssize_t n;
    while ((n = ::read(fromChild_, &c, 1)) < 0 && errno == EINTR) {
    }
    // n is 0 when the child ended without sending 'F'.
    return n == 1 && c == 'F';
}

void SteppedChild::Go() {
    const char c = 'G';
    [[maybe_unused]] const ssize_t n = ::write(toChild_, &c, 1);
}

ChildResult SteppedChild::Finish() {
    if (pid_ <= 0) return {};
    if (toChild_ >= 0) ::close(toChild_); // a child still waiting gives up
    toChild_ = -1;
    const int pid = pid_;
    // pid_ is cleared before reaping, so a second Finish or the destructor returns at once.
    pid_ = -1;
    return Reap(pid, fromChild_);
}

bool BecomeUser(unsigned uid, unsigned gid) {
    // The groups are set before the user, because once the uid is dropped the process may no
    // longer change them.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
           ::setresuid(uid, uid, uid) == 0;
}

ChildResult RunInChild(const std::function<std::string()>& fn) {
    ChildResult result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string text;
        // An exception must not carry the child back into the test program.
        try {
            text = fn();
        } catch (const std::exception& e) {
            text = std::string("exception in the child: ") + e.what();
        } catch (...) {
            text = "exception in the child";
        }
        [[maybe_unused]] const ssize_t n = ::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // When fork fails, the read end is closed and the default result (not exited, code -1) comes
    // back.
    if (pid < 0) {
        ::close(fds[0]);
        return result;
    }
    return Reap(pid, fds[0]);
}

bool EnterPrivateMounts(std::string& why) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // A plain mount namespace needs privilege, as root has. Otherwise a user namespace is created
    // together with it.
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            why = std::string("unshare: ") + std::strerror(errno);
            return false;
        }
        // An unprivileged process must deny setgroups before it may write gid_map. Each map puts
        // the caller's own id at 0 inside, a range of one id.
        if (!WriteText("/proc/self/setgroups", "deny") ||
            !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            why = "cannot map the user to root in a user namespace";
            return false;
        }
    }
    // Mounts made from here on stay in this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("mount --make-rprivate: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace dxtest
