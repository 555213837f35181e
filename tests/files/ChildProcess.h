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

// Makes this (child) process's mounts its own: a mount namespace, entered as root or
// through a user namespace that maps the caller to root. False when the system refuses.
bool EnterPrivateMounts(std::string& why);

} // namespace dxtest
