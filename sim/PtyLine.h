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

    // Tells when a program that opened the device end closes it again, however it ended
    // (SIGKILL included): readable then. -1 when the system cannot tell.
    int CloseWatchFd() const { return closes_.Get(); }
    // After a close: clears the terminal's exclusive flag (TIOCEXCL), which our own open
    // of the device end would otherwise keep alive after the program that set it is gone,
    // so that the next open works for an ordinary user too.
    void OnFarEndClosed();

  private:
    UniqueFd master_;
    UniqueFd device_;
    UniqueFd closes_; // inotify, IN_CLOSE on the device end
    std::string path_;
};

} // namespace dxsim
