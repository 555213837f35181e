// What the three identification replies tell about a module: its name with the
// firmware version, and the firmware number.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace dx {

// The four characters (Windows-1250 bytes) one identification reply carries in D1 to D4.
using TIdentChars = std::array<uint8_t, 4>;

// "DX-6" "12  " " v." "3.00": the name characters of the first two replies, " v." and
// the version characters of the third, as UTF-8.
std::string IdentificationName(const TIdentChars& name1, const TIdentChars& name2,
                               const TIdentChars& version);

// The firmware number: the version characters without their separator (D2) read as a
// decimal number, 0 when they are none; "3.00" gives 300.
uint16_t FirmwareNumber(const TIdentChars& version);

} // namespace dx
