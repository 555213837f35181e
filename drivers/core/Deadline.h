// The moment a transaction must be over, on the monotonic clock, so that a change of
// the wall clock can neither cut a wait short nor stretch it.
#pragma once

#include <chrono>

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

  private:
    Clock::time_point end_;
};

} // namespace dxdrv
