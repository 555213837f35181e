// What the port tests play: pseudo-terminals standing for serial adapters, links that
// look like the system's stable names, another program holding a device, and a piece
// of a test run as a user without any of root's rights.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>

namespace porttest {

// A pseudo-terminal: its slave is the "device" a program opens; the master is held
// here (the far end of the line) until Close() or the end.
class Pty {
  public:
    Pty();
    ~Pty() { Close(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const std::filesystem::path& Device() const { return device_; }
    // Closing the master takes the slave away, as pulling an adapter out does.
    void Close();

  private:
    int master_ = -1;
    std::filesystem::path device_;
};

// Another program (sleep) that holds the device open as its standard input without
// locking it; stopped by its process id at the end.
class OtherProgram {
  public:
    explicit OtherProgram(const std::filesystem::path& device);
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// A program whose session has the device as its controlling terminal, as a shell in
// a terminal window has; stopped by its process id at the end.
class TerminalSession {
  public:
    explicit TerminalSession(const std::filesystem::path& device);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
    bool Started() const { return started_; }

  private:
    pid_t pid_ = -1;
    bool started_ = false;
};

// The virtual module as a program of its own, serving its pseudo-terminal as COM<n>
// (linked in the ports folder that XDG_CONFIG_HOME names); stopped by its process id.
class VirtualModule {
  public:
    explicit VirtualModule(unsigned comPort);
    ~VirtualModule();
    VirtualModule(const VirtualModule&) = delete;
    VirtualModule& operator=(const VirtualModule&) = delete;
    bool Started() const { return started_; }
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    bool started_ = false;
};

// Runs fn in a child process as the user "nobody" (no groups); what fn gives comes
// back, or a text starting "SKIP " when this process cannot change its user (not root).
std::string RunAsNobody(const std::function<std::string()>& fn);

// The folder and the folders in it readable by every user (a test's temporary folder
// is its owner's alone).
void OpenToEveryone(const std::filesystem::path& folder);

} // namespace porttest
