/*
 * Takes one timed sample of a module by chaining four reads, and keeps a fixed-interval grid of
 * due times that skips the times a slow sample overran instead of bursting through them.
 */
#include "Sampler.h"

#include "Operations.h"

namespace dx::ops {

Sample TakeSample(const Link& link) {
    Sample s;
    s.wall = std::chrono::system_clock::now();
    s.monotonic = std::chrono::steady_clock::now();
    uint8_t inputs = 0, running = 0;
    std::array<uint32_t, kSampleCounters> counters{};
    uint32_t status = 0;
    Outcome o = ReadInputs(link, inputs);
    // Each read runs only while all earlier ones succeeded, so the failure holds the first error.
    if (o.ok()) o = ReadCounters(link, counters);
    if (o.ok()) o = ReadCounterRun(link, running);
    if (o.ok()) o = ReadStatusRegister(link, status);
    if (!o.ok()) {
        s.failure = std::move(o);
        if (s.failure.status == 0) s.failure.status = 1; // never a failure that reads as done
        return s;
    }
    s.inputs = inputs & 0x0F;
    s.counters = counters;
    s.running = running & 0x0F;
    s.status = status;
    return s;
}

SampleSchedule::SampleSchedule(std::chrono::milliseconds interval, Clock::time_point start)
    : interval_(interval), due_(start) {}

void SampleSchedule::Taken(Clock::time_point now) {
    due_ += interval_;
    if (due_ > now) return;
    // Late: on to the first due time still ahead.
    const auto behind = (now - due_) / interval_ + 1;
    skipped_ += static_cast<uint64_t>(behind);
    due_ += interval_ * behind;
}

} // namespace dx::ops
