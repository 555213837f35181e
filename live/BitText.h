// The "0" / "1" a live dialog shows for one bit of a byte the module sent.
#pragma once

#include <QString>
#include <cstdint>

namespace dx {

// "1" when bit `position` of `byte` is set, "0" when clear; positions above 7 give "0".
QString BitText(uint8_t byte, unsigned position);

} // namespace dx
