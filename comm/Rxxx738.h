// Binding the interface driver library of a kind, configuring its line, releasing it,
// and the texts of every status code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "StatusCodes.h"

namespace dx {

// Messages, requests and raw replies between the program and a driver: one value of
// 0 to 255 per word.
using TWordBuffer = std::array<uint32_t, 1024>;
using TParamBlock = std::array<uint32_t, 16>;

// Loads the kind's library, fills the process-wide entry table and opens the line
// with _Init. A library loaded by an earlier call is unloaded first. Gives 0, 10,
// 100 + kind, 110 + kind or the code of _Init.
uint32_t BindDriver(unsigned kind, uint32_t& handle, const TParamBlock& block);

// Configures the line of the bound library: the parity code reaches only the Modbus kind.
uint32_t SetDriverConfig(unsigned kind, uint32_t handle, uint32_t speed, uint32_t time,
                         uint32_t fixed, uint32_t parity);

// Sets the open line's reply time-out alone through the optional _SetTimeout, keeping
// the line open (a LAN converter's socket keeps a datagram on its way); 10 when the
// bound library has no such entry point.
uint32_t SetDriverTimeout(uint32_t handle, uint32_t time);

// Closes the line with _Done and unloads the library; 10 when nothing is bound.
uint32_t ReleaseDriver(unsigned kind, uint32_t& handle);

// Unloads a library that is still loaded without an open line (one whose _Init
// failed), without calling into it. For the end of the program; harmless when none is.
void UnloadDriver();

// Writes the text of a status code into the buffer. Codes below 100 are the bound
// driver's to tell; with no driver bound the buffer is left as it was.
void StatusText(unsigned kind, uint32_t code, TWordBuffer& buffer);

// The text of a status code as StatusText gives it into an empty buffer (UTF-8); in
// English (ProgramLanguage) the English text of the code instead.
std::string StatusMessage(unsigned kind, uint32_t code);

// The text held in a buffer (UTF-8): words 0 to 99, up to the first zero after word 0.
std::string BufferToText(const TWordBuffer& buffer);

// Clears words 0 to 99 and puts at most 99 characters of the text into words 1 on.
void TextToBuffer(std::string_view utf8, TWordBuffer& buffer);

} // namespace dx
