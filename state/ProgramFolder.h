// Where the running program's executable lies (the platform's one way to ask).
#pragma once

#include <filesystem>

namespace dx {

// The folder of the executable; empty when the system cannot tell.
std::filesystem::path ProgramFolder();

} // namespace dx
