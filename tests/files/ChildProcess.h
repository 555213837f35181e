// Runs a piece of a test in a child process of its own, for what a test process must
// not do to itself: be killed, lose the right to write big files, or enter a mount
// namespace. The child's verdict comes back as text.
#pragma once

#include <functional>
#include <string>

namespace dxtest {

struct ChildResult {
    bool exited = false; // ended through _exit rather than a signal
    int exitCode = -1;
    int signal = 0;
    std::string text; // what the child's function gave
};

// Forks; the child runs fn, writes what it gives to the parent and ends with _exit(0).
ChildResult RunInChild(const std::function<std::string()>& fn);

// A child process that runs `first` at once, then waits for Go() before it runs
// `second`: two of them stand for two instances of the program that overlap in time.
class SteppedChild {
  public:
    SteppedChild(std::function<void()> first, std::function<std::string()> second);
    ~SteppedChild();
    SteppedChild(const SteppedChild&) = delete;
    SteppedChild& operator=(const SteppedChild&) = delete;

    bool WaitFirstDone(); // false when the child ended before
    void Go();
    ChildResult Finish(); // waits for the end; the text is what `second` gave

  private:
    int pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

// Sets this (child) process's user and group, as root may; false when refused.
bool BecomeUser(unsigned uid, unsigned gid);

// Makes this (child) process's mounts its own: a mount namespace, entered as root or
// through a user namespace that maps the caller to root. False when the system refuses.
bool EnterPrivateMounts(std::string& why);

} // namespace dxtest
