// What a program of this project says to --version: its name, the project's version and
// the commit it was built from, with the copyright and the licence.
#pragma once

#include <string>
#include <string_view>

namespace dx {

// "3.00"
const char* ProjectVersion();
// The commit the build was made from ("50d3749ab12c"), or "" when it is not known.
const char* BuildCommit();

// GNU-style --version text, for example
//   dx61x-sim (W_DX610) 3.00
//   commit 50d3749ab12c
//   Copyright (C) 2026 ...
//   License: MIT ...
std::string VersionText(std::string_view program);

} // namespace dx
