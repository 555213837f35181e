// Samples of one module over time: its inputs, its four counters with their run states
// and its status register, read together at an interval. A read that fails is a sample
// too, with the failure's code and text; the next sample simply tries again, so a line
// that comes back is picked up by itself. Every read is one transaction on the caller's
// thread: the sampler shares the line with every other user of that thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "CommandCodes.h"
#include "Link.h"

namespace dx::ops {

inline constexpr unsigned kSampleInputs = 4;
inline constexpr unsigned kSampleCounters = kCounterCount;
inline constexpr unsigned kSampleStatusBits = 32;

struct Sample {
    std::chrono::system_clock::time_point wall; // when the sample was begun
    std::chrono::steady_clock::time_point monotonic;
    Outcome failure;    // status 0: the values below were read
    uint8_t inputs = 0; // bit n = DINn
    std::array<uint32_t, kSampleCounters> counters{};
    uint8_t running = 0; // bit n = CNTn runs
    uint32_t status = 0; // the status register as ReadStatusRegister gives it
    bool ok() const { return failure.ok(); }
    bool operator==(const Sample& o) const {
        return wall == o.wall && monotonic == o.monotonic && failure.status == o.failure.status &&
               failure.text == o.failure.text && inputs == o.inputs && counters == o.counters &&
               running == o.running && status == o.status;
    }
};

// One sample: inputs, counters, run states, status register, in that order; the first
// read that fails ends it and makes it a failure sample (its values all zero).
Sample TakeSample(const Link& link);

// The times of a sampling at a fixed interval. The times are on a grid from the start, so
// that a slow sample does not shift every later one; a sample that ran past one or more
// due times skips them (no burst to catch up) and the next is due on the grid again.
class SampleSchedule {
  public:
    using Clock = std::chrono::steady_clock;
    SampleSchedule(std::chrono::milliseconds interval, Clock::time_point start);
    // The time the next sample is due; call Taken() after each sample.
    Clock::time_point Due() const { return due_; }
    void Taken(Clock::time_point now);
    std::chrono::milliseconds interval() const { return interval_; }
    uint64_t skipped() const { return skipped_; }

  private:
    std::chrono::milliseconds interval_;
    Clock::time_point due_;
    uint64_t skipped_ = 0;
};

// The limits of the interval, in ms, for the window and for dx61x record.
inline constexpr int kMinSampleIntervalMs = 100;
inline constexpr int kMaxSampleIntervalMs = 60'000;

} // namespace dx::ops
