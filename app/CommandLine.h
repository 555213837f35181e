// The program's command line: GNU-style --help and --version, Qt's own options passed
// on to Qt, and anything else refused. Looked at before Qt starts, so that --help and
// --version answer without a display. No Qt here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dx {

struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    std::string error; // for Refuse: what is wrong, one line without the program's name
    // For Run: a module configuration file (FILE.dxcfg) to open in the window that loads
    // a file into the module, as opening the file from the desktop does; empty for none.
    // Any other file that exists, as a file manager's "Open with" hands it over, is taken
    // too: the window then says why it is not loaded, if it is not.
    std::string configFile;
};

// A module configuration file by its name (FILE.dxcfg, any case).
bool IsConfigFileName(std::string_view name);

// The arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string ProgramHelpText();
std::string ProgramVersionText();

// For main(): answers --help and --version on standard output and a bad command line
// on standard error, and gives the exit code to stop with (1 when the answer could not
// be written); nothing when the window is to open.
std::optional<int> AnswerCommandLine(int argc, char** argv);

} // namespace dx
