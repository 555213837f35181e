// dx61x serve as a child process: the port it listens on, read from its first line, and
// its standard error kept in a file for the test to read.
#pragma once

#include <string>
#include <vector>

namespace dxtest {

class ServeProcess {
  public:
    // Starts dx61x with the arguments (which end in "serve ..."), standard error into
    // errPath; waits for the line that names the port. port() is 0 when none came.
    ServeProcess(const std::vector<std::string>& args, const std::string& errPath);
    ~ServeProcess(); // SIGKILL if it still runs
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    int port() const { return port_; }
    int pid() const { return pid_; }
    // The next line of standard output, "" when none came within the wait.
    std::string NextLine(int waitMs = 10000);
    // Sends the signal and waits; the exit code, or -1 when the child ended by a signal
    // or did not end within the wait.
    int Stop(int signal, int waitMs = 10000);
    // True while the child runs.
    bool Running();

  private:
    int pid_ = -1;
    int outFd_ = -1;
    int port_ = 0;
    std::string buffer_;
};

// Runs a program to its end; its standard output (and error, when asked), and its exit
// code in exitCode.
std::string RunProgram(const std::vector<std::string>& argv, int& exitCode,
                       bool withErrors = false);

} // namespace dxtest
