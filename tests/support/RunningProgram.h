// A program run by a test: its standard output and error output on one pipe, its own
// process group (so that stopping it stops what it started), killed by its id when the
// test leaves it running.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dxtest {

// This process's environment without the variables whose names start with one of the
// prefixes, plus the given NAME=value entries.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& prefixes,
                                            const std::vector<std::string>& extra = {});

class RunningProgram {
  public:
    // argv[0] is looked up in PATH when it has no slash.
    RunningProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return pid_ > 0 || exited_; }
    pid_t Pid() const { return pid_; }

    // Reads the output until a whole line holds the marker; that line, or nothing when
    // the output ends or the time is up.
    std::optional<std::string> WaitFor(const std::string& marker,
                                       std::chrono::milliseconds within = std::chrono::seconds(20));
    // Reads to the end of the output and gives the exit code (-1: killed or time up).
    int Finish(std::chrono::milliseconds within = std::chrono::seconds(20));
    // SIGTERM to the whole process group; waits for the child.
    void Stop();
    const std::string& Output() const { return output_; }

  private:
    bool ReadSome(std::chrono::steady_clock::time_point end);
    int Wait(std::chrono::steady_clock::time_point end);

    pid_t pid_ = -1;
    bool exited_ = false;
    int out_ = -1;
    std::string output_;
};

} // namespace dxtest
