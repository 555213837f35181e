// The program's command line: GNU-style --help and --version, Qt's own options passed
// on to Qt, and anything else refused. Looked at before Qt starts, so that --help and
// --version answer without a display. No Qt here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dx {

struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    std::string error; // for Refuse: what is wrong, one line without the program's name
    // For Run: a module configuration file (FILE.dxcfg) to open in the window that loads
    // a file into the module, as opening the file from the desktop does; empty for none.
    std::string configFile;
};

// The arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string ProgramHelpText();
std::string ProgramVersionText();

// For main(): answers --help and --version on standard output and a bad command line
// on standard error, and gives the exit code to stop with; nothing when the window is
// to open.
std::optional<int> AnswerCommandLine(int argc, char** argv);

} // namespace dx
