// What the user is told when the settings file cannot be written at the end.
#pragma once

#include <string>

#include "Dekl.h"

namespace dx {

// Why a file could not be written, in Czech: every error a save can meet in words of
// its own; only an error beyond those in the system's text.
std::string FileErrorReason(const std::error_code& error);

// The whole message: which file, and why.
std::string SaveFailureText(const SaveResult& result);

} // namespace dx
