// The virtual bus's serial line: a pseudo-terminal whose other end a serial driver
// opens like any serial device. We keep the device end open ourselves, so the line
// stays up between a driver's close and its next open.
#pragma once

#include <cstdint>
#include <string>

#include "UniqueFd.h"

namespace dxsim {

// The line as the driver last set it up.
struct LineState {
    int speedCode = -1; // position in the speed table; -1 for a speed not in it
    uint8_t parity = 0; // as register 60 counts: 0 even, 1 odd, 2 none
    unsigned baud = 0;
};

class PtyLine {
  public:
    PtyLine(); // throws std::system_error
    int MasterFd() const { return master_.Get(); }
    const std::string& DevicePath() const { return path_; }
    // Read from the master, which on Linux reports the device end's settings.
    LineState Current() const;

  private:
    UniqueFd master_;
    UniqueFd device_;
    std::string path_;
};

} // namespace dxsim
