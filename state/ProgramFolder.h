// Where the running program's executable lies (the platform's one way to ask).
#pragma once

#include <filesystem>

namespace dx {

// The folder of the executable; empty when the system cannot tell.
std::filesystem::path ProgramFolder();

// The program's folder in the user's configuration folder: $XDG_CONFIG_HOME/w_dx610,
// else ~/.config/w_dx610; empty when neither is known.
std::filesystem::path UserConfigFolder();

// True when this process may create and replace files in the folder.
bool FolderWritable(const std::filesystem::path& folder);

} // namespace dx
