// One open line of a driver, as a handle stands for it: what it was set up with, and
// the exchange its protocol makes.
#pragma once

#include <cstdint>
#include <mutex>

namespace dxdrv {

// The line set-up as _SetConfig gives it and _GetConfig reports it.
struct LineConfig {
    uint32_t speed = 9600;
    uint32_t timeMs = 500; // the reply time-out
    uint32_t fixed = 2;    // kept and reported; it changes nothing on the line
    uint32_t parity = 0;   // Modbus only: 0 none, 1 even, 2 odd
};

class Session {
  public:
    virtual ~Session() = default;

    // Checks and applies a new set-up; 0 or a driver code (the old set-up stays).
    virtual uint32_t Configure(const LineConfig& config) = 0;

    // QLink-2: 8 request words; reply D1..D4 into response[0..3], D0 and the status.
    virtual uint32_t Send(const uint32_t* request, uint32_t* response, uint32_t* d0,
                          uint32_t* status);
    // Modbus: `count` request words; the reply without its echo and CRC into raw, and
    // the status.
    virtual uint32_t SendModbus(const uint32_t* request, uint32_t count, uint32_t* raw,
                                uint32_t* status);

    // Sets the reply time-out alone, 1 to 65535 ms; the line stays as it is.
    virtual uint32_t SetReplyTimeout(uint32_t ms);

    const LineConfig& Config() const { return config_; }

    // Calls on one line come one at a time even if a caller uses threads.
    std::mutex& Busy() { return busy_; }

  protected:
    LineConfig config_;

  private:
    std::mutex busy_;
};

} // namespace dxdrv
