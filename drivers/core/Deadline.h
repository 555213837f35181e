// The moment a transaction must be over, on the monotonic clock, so that a change of
// the wall clock can neither cut a wait short nor stretch it.
#pragma once

#include <chrono>
#include <time.h>

namespace dxdrv {

using Clock = std::chrono::steady_clock;

class Deadline {
  public:
    explicit Deadline(std::chrono::milliseconds span) : end_(Clock::now() + span) {}
    explicit Deadline(Clock::time_point end) : end_(end) {}

    bool Passed() const { return PassedAt(Clock::now()); }
    bool PassedAt(Clock::time_point now) const { return now >= end_; }
    Clock::time_point End() const { return end_; }

    // What is left, rounded up to whole ms so that a wait never ends just before
    // the deadline and spins; 0 once it has passed.
    int RemainingMs() const {
        const auto left = end_ - Clock::now();
        if (left <= Clock::duration::zero()) return 0;
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }

    // What is left, to the nanosecond, for ppoll(): a whole-millisecond poll would keep
    // a Modbus RTU silence of 1.75 ms for 2 ms and a reply's last byte waiting for the
    // next millisecond. Zero once it has passed.
    timespec Remaining() const {
        const auto left = end_ - Clock::now();
        if (left <= Clock::duration::zero()) return {0, 0};
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    }

  private:
    Clock::time_point end_;
};

} // namespace dxdrv
