// The line as it is used, in words the technician set it up with: "COM7 9600 8N1",
// "Modbus COM8 9600 8E1", "DX-1738 10.0.0.7:5000". Noted when a line is bound and set up;
// a transaction's record carries the label's number, which stays valid for good.
#pragma once

#include <cstdint>
#include <string>

#include "Rxxx738.h"

namespace dx {

// A line was opened under this handle with this parameter block.
void NoteLineOpened(unsigned kind, uint32_t handle, const TParamBlock& block);
// The line under this handle was set up (speed in Bd; parity 0 none, 1 even, 2 odd).
void NoteLineSettings(unsigned kind, uint32_t handle, uint32_t speed, uint32_t parity);

// The number of the line's label now; 0 for a line never noted.
uint32_t LineLabelOf(unsigned kind, uint32_t handle);
// The label of a number; empty for 0 or an unknown number.
std::string LineLabelText(uint32_t label);

} // namespace dx
