// How long a scan waits at an address that does not answer, from the line's own timing
// rather than the dialogs' fixed 500 ms: a full scan is mostly silent addresses, and each
// costs one such wait.
#pragma once

#include <chrono>
#include <cstdint>

namespace dx::ops {

// What the wait is made of, for the documentation and the dialog's hint.
struct ScanWaitParts {
    std::chrono::microseconds request{0};  // the request's characters on the wire
    std::chrono::microseconds reply{0};    // the reply's characters on the wire
    std::chrono::microseconds silences{0}; // Modbus RTU: 3.5 characters before each frame
    std::chrono::microseconds moduleDelay{0};
    std::chrono::microseconds margin{0};
    std::chrono::milliseconds total{0}; // the sum, rounded up to whole ms
};

// How long a module may take from the end of a request to the start of its reply. The
// virtual module is run with this delay when the scan is measured.
inline constexpr std::chrono::microseconds kModuleReplyDelay{5'000};

// The margin on top of the line's own time: a fixed part for the USB serial adapters,
// which hand received bytes over in bursts (every 16 ms by default on the common chips),
// and for the scheduler; and a share of the line time for clocks that differ a little.
inline constexpr std::chrono::microseconds kWaitMarginFixed{20'000};
inline constexpr unsigned kWaitMarginPercent = 10;

// The wait for one identification request at this speed in Bd (a speed of 0 counts as
// 9600), for QLink-2 or for Modbus RTU.
ScanWaitParts ScanWaitOf(bool modbus, uint32_t speed);

// The wait used: the line's own wait, or the user's when that is longer. A wait below
// the line's own time could not hear a module that is there, so it is never taken.
std::chrono::milliseconds ChosenScanWait(bool modbus, uint32_t speed,
                                         std::chrono::milliseconds userWait);

// The longest wait the drivers take (their time word is 16 bits of ms).
inline constexpr std::chrono::milliseconds kMaxScanWait{65'535};

} // namespace dx::ops
