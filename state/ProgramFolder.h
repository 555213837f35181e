// Where the running program's executable lies (the platform's one way to ask), and
// whether that is an installed copy.
#pragma once

#include <filesystem>

namespace dx {

// The folder of the executable; empty when the system cannot tell.
std::filesystem::path ProgramFolder();

// The program's folder in the user's configuration folder: $XDG_CONFIG_HOME/w_dx610,
// else ~/.config/w_dx610; empty when neither is known.
std::filesystem::path UserConfigFolder();

// True when the folder is where an installation puts the program: <prefix>/lib/w_dx610.
// Such a copy belongs to the system: its users' settings live in their own folders.
bool IsInstalledProgramFolder(const std::filesystem::path& folder);

// The installed user guide's folder, <prefix>/share/w_dx610, for an installed program
// folder; empty for any other folder.
std::filesystem::path InstalledDocumentFolder(const std::filesystem::path& programFolder);

// True when this process may create and replace files in the folder.
bool FolderWritable(const std::filesystem::path& folder);

} // namespace dx
