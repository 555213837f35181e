// Why a file or a device could not be used, in Czech words: one table for every
// message the program and its tools show, so that no system text in English ends up
// inside a Czech sentence.
#pragma once

#include <string>
#include <system_error>

namespace dx {

// The reason in a few Czech words ("disk je plný", "soubor je příliš velký"): every
// error a file or a port can meet in words of its own, the program's own refusals in
// theirs; only an error beyond those in the system's text.
std::string SystemErrorText(const std::error_code& error);

} // namespace dx
