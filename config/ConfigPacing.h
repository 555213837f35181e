// How a configuration dialog's register sequences give way to the user interface
// between registers, so that the window repaints and the percentage is seen.
#pragma once

namespace dx {

// One point of giving way: let pending events through, then pause.
struct TBreath {
    bool events = false;
    int pauseMs = 0;
};

struct TPacing {
    TBreath afterRead;          // after a register has been read and shown
    bool readLastToo = false;   // also after the last register of the read
    TBreath afterWrite;         // between writing a register and reading it back
    TBreath afterVerify;        // after a register has been written, verified and shown
    bool verifyLastToo = false; // also after the last register of the write
};

} // namespace dx
