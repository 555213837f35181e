// Carrying out what dx61x was asked for, over the operations layer, and writing the
// result as Czech text or as JSON.
#pragma once

#include <iosfwd>

#include "Arguments.h"
#include "Output.h"

namespace dx::cli {

// Opens the connection, runs the command, closes the connection; gives the exit code.
// The stable English word of a register write's result, as --json gives it.
const char* WriteStateName(ops::WriteState state);
// One register of a write as every document gives it: "register", "keys" (the
// configuration file's keys it holds), "setting", "group", "written", "result",
// "read_back", "error".
json RegisterRowJson(const ops::RegisterResult& result);

int RunCommand(const Invocation& invocation, std::ostream& out, std::ostream& err);

// Entry point of the program: arguments, then the command.
int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

} // namespace dx::cli
