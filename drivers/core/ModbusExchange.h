// One Modbus RTU request and its reply over a serial line.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "ByteLine.h"

namespace dxdrv {

// Where a good reply lies in the bytes received so far.
struct FoundReply {
    size_t offset = 0;
    size_t size = 0;      // with the CRC; 0 while there is none
    size_t kept = 0;      // what goes on to the program: without the echo and the CRC
    bool foreign = false; // a whole, checked frame that was not ours was passed over
    // While there is none: how many leading bytes can start no reply whatever comes
    // after them, so that a caller may drop them and never look at them again.
    size_t settled = 0;
};

// Looks through the bytes for the reply to `request` (a frame without its CRC): from
// the address asked, with the request's function (or its exception), whose length
// field is complete and whose CRC holds; a function 69 reply must also repeat the
// request's module address and command and echo the request's CRC (a whole, checked
// reply that does not is foreign: a late answer to another request). Every start
// position is tried, so noise before the reply, or a false start that claims a long
// length, never hides it.
FoundReply FindModbusReply(std::span<const uint8_t> bytes, std::span<const uint8_t> request);

class ModbusLine {
  public:
    explicit ModbusLine(ByteLine& line) : line_(line), lastActivity_(line.Now()) {}

    // The speed decides the silence kept before each frame.
    void SetSpeed(uint32_t baud) { baud_ = baud; }

    // Waits for 3.5 character times of silence on the line, sends the request with
    // its CRC and reads until a reply is complete by its length field (never waiting
    // out the time-out for it). Gives 0 and the reply without the echo of the
    // request's CRC and its own CRC, Timeout, TimeoutGarbled or the line's own code.
    // Ends by the time-out whatever the line delivers: the deadline is checked before
    // every read, also while bytes keep coming.
    uint32_t Exchange(std::span<const uint8_t> request, std::chrono::milliseconds timeout,
                      std::vector<uint8_t>& reply);

  private:
    uint32_t WaitForSilence(const Deadline& deadline);

    ByteLine& line_;
    uint32_t baud_ = 9600;
    Clock::time_point lastActivity_; // the last byte we heard or sent
};

} // namespace dxdrv
