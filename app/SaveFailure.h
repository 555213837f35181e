// What the user is told when the settings file cannot be written at the end.
#pragma once

#include <string>

#include "Dekl.h"

namespace dx {

// Why a file could not be written, in Czech (the one table of SystemErrorText).
std::string FileErrorReason(const std::error_code& error);

// The whole message: which file, and why.
std::string SaveFailureText(const SaveResult& result);

} // namespace dx
