// Line speeds, parity and the line time value: the tables the connection and the
// communication-settings dialog share.
#pragma once

#include "TrMark.h"
#include <array>
#include <cstdint>

namespace dx {

// Position in the speed table = the module's speed code.
inline constexpr std::array<int32_t, 9> kSpeedTable{600,   1200,  2400,  4800,  9600,
                                                    19200, 38400, 57600, 115200};
inline constexpr int kDefaultSpeedPosition = 4; // 9600 Bd

// The speed at a position; 9600 Bd for a position outside the table.
constexpr int32_t SpeedOfPosition(int position) {
    return position >= 0 && position < static_cast<int>(kSpeedTable.size())
               ? kSpeedTable[position]
               : kSpeedTable[kDefaultSpeedPosition];
}

// The position of a speed; 4 (9600 Bd) for a speed not in the table.
constexpr int PositionOfSpeed(int32_t speed) {
    for (int i = 0; i < static_cast<int>(kSpeedTable.size()); ++i)
        if (kSpeedTable[i] == speed) return i;
    return kDefaultSpeedPosition;
}

// The parity list, by position: what the module's parity register holds.
inline constexpr std::array<const char*, 3> kParityNames{
    DX_TR_NOOP("dx", "sudá"), DX_TR_NOOP("dx", "lichá"), DX_TR_NOOP("dx", "žádná")};

// Parity code for the driver's line set-up, from the parity list position
// (0 "sudá", 1 "lichá", 2 "žádná"): 1 even, 2 odd, 0 none; even for anything else.
constexpr uint32_t ParityCodeOfPosition(int position) {
    switch (position) {
    case 1:
        return 2;
    case 2:
        return 0;
    default:
        return 1;
    }
}

// The line time value: the reply time-out in ms that the drivers get.
constexpr uint32_t LineTimeOfSpeed(int32_t speed) {
    return speed <= 1200 ? 1000 : 500;
}

// The smallest UDP time-out the connection hands the LAN converter's driver, in ms.
inline constexpr int32_t kMinUdpTimeout = 1000;

// The fixed fourth value of every line set-up.
inline constexpr uint32_t kLineFixedValue = 2;

} // namespace dx
