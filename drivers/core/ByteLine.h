// A line that carries bytes to and from the bus: a serial port or a UDP socket. The
// exchanges are written against this, so that QLink-2 is the same on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Deadline.h"

namespace dxdrv {

struct ReadResult {
    uint32_t code = 0; // 0, or a driver code when the line failed
    size_t bytes = 0;  // 0 with code 0: the deadline passed with nothing read
};

class ByteLine {
  public:
    virtual ~ByteLine() = default;

    // Sends all the bytes before the deadline; 0 or a driver code.
    virtual uint32_t Write(std::span<const uint8_t> bytes, const Deadline& deadline) = 0;

    // Waits until some bytes arrive or the deadline passes, and reads what is there.
    // A line may deliver a frame in several pieces: callers read until they have
    // what they wait for.
    virtual ReadResult Read(std::span<uint8_t> into, const Deadline& deadline) = 0;

    // Drops whatever arrived and was not read: left-overs of an earlier exchange
    // must never be taken for the reply to the next one. Bounded: on a line that never
    // falls silent it drops a good share and returns, and the exchange skips the rest.
    virtual void DiscardInput() = 0;

    // The clock the exchanges measure their time-out on: the monotonic clock for a
    // real line. A line played in a test may run a clock of its own, so that a line
    // that never falls silent can be tried without waiting for it.
    virtual Clock::time_point Now() const { return Clock::now(); }
};

} // namespace dxdrv
