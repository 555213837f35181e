// Runs the real dx61x program as a child process and collects what it wrote.
#pragma once

#include <string>
#include <vector>

namespace dxtest {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with the arguments and waits for it to end.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& program = DX_CLI_PATH);

// A running dx61x whose standard output is read line by line.
class ToolProcess {
  public:
    explicit ToolProcess(const std::vector<std::string>& args);
    // Another program (setpriv, sh) with its arguments.
    ToolProcess(const std::string& program, const std::vector<std::string>& args);
    ~ToolProcess(); // stops the child if it still runs
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // The next line of standard output; empty when the child closed it or none came
    // within the wait (a guard against a hang, not a measurement).
    std::string NextLine(int waitMs = 10000);
    // Sends the signal and gives the exit code (-1 when the child ended by a signal).
    int Stop(int signal);
    // Closes our end of the child's standard output (its next write meets a broken pipe)
    // and waits for its end; gives the exit code as Stop does.
    int CloseOutputAndWait();
    // What the child wrote and was not read yet, up to its end.
    std::string Rest();

  private:
    int pid_ = -1;
    int outFd_ = -1;
    std::string buffer_;
};

} // namespace dxtest
