/*
 * Keeps samples in a capped vector, with a parallel vector of per-counter rates and three levels
 * of block aggregates kept in step on every append. Append turns the sampler's two clocks into a
 * millisecond time that never falls. AppendAt stores either the values or a failure code with a
 * text index, works out rates from the last sample with values, and extends each level. When the
 * store is full, whole coarsest blocks go from the front, so block starts stay at multiples of
 * every block size; Aggregate relies on this to use one stored span in place of many samples.
 */
#include "SampleStore.h"

#include <algorithm>

namespace dx::trends {

// Failures are counted even from a span without values; such a span's sentinel minimums and
// maximums are skipped, so they cannot widen the result.
void Span::Add(const Span& o) {
    failures += o.failures;
    if (o.values == 0) return;
    values += o.values;
    for (unsigned n = 0; n < ops::kSampleCounters; ++n) {
        counterMin[n] = std::min(counterMin[n], o.counterMin[n]);
        counterMax[n] = std::max(counterMax[n], o.counterMax[n]);
        rateMin[n] = std::min(rateMin[n], o.rateMin[n]);
        rateMax[n] = std::max(rateMax[n], o.rateMax[n]);
    }
    bitsOr |= o.bitsOr;
    bitsAnd &= o.bitsAnd;
    statusOr |= o.statusOr;
    statusAnd &= o.statusAnd;
}

// At least two coarsest blocks (8,192 samples), so dropping one block never empties the store.
SampleStore::SampleStore(size_t capacity) : capacity_(std::max<size_t>(capacity, 2 * kBlocks[2])) {
    // Text index 0 exists from the start and is the index given to a failure text once the table
    // is full.
    texts_.emplace_back();
}

void SampleStore::Clear() {
    samples_.clear();
    samples_.shrink_to_fit();
    rates_.clear();
    rates_.shrink_to_fit();
    for (auto& level : levels_) {
        level.clear();
        level.shrink_to_fit();
    }
    texts_.assign(1, {});
    lastTime_ = INT64_MIN;
    // Resetting haveClock_ makes the next Append anchor its time anew.
    haveClock_ = false;
    lastValues_ = SIZE_MAX;
    dropped_ = 0;
}

bool SampleStore::Append(const ops::Sample& s) {
    using namespace std::chrono;
    // For example, a first sample at wall 1,000,000 ms and monotonic 50 ms anchors the clock; a
    // later sample at monotonic 150 ms is stored at 1,000,100 whatever its wall time says.
    const int64_t wall = duration_cast<milliseconds>(s.wall.time_since_epoch()).count();
    const int64_t mono = duration_cast<milliseconds>(s.monotonic.time_since_epoch()).count();
    if (!haveClock_) {
        haveClock_ = true;
        firstWall_ = wall;
        firstMono_ = mono;
    }
    // Spaced by the monotonic clock, so that a wall clock set back does not fold the plot.
    return AppendAt(s, firstWall_ + (mono - firstMono_));
}

bool SampleStore::AppendAt(const ops::Sample& s, int64_t timeMs) {
    bool dropped = false;
    if (samples_.size() >= capacity_) {
        // About a tenth, in whole blocks of the coarsest level, so that the levels stay
        // aligned with the samples.
        const size_t block = kBlocks.back();
        // With the default 864,000: a tenth is 86,400, rounded down to whole 4,096-blocks gives
        // 86,016. The max keeps at least one block for small capacities.
        Drop(std::max<size_t>(block, capacity_ / 10 / block * block));
        dropped = true;
    }
    if (samples_.capacity() == 0) {
        // The first reserve is 4,096 samples, or the capacity if that is smaller; later growth
        // gives 6,144, 9,216 and so on, with rates_ kept at the same capacity.
        samples_.reserve(std::min<size_t>(capacity_, 4096));
        rates_.reserve(samples_.capacity());
    } else if (samples_.size() == samples_.capacity()) {
        // Grows by half up to the capacity, never beyond it.
        const size_t next = std::min(capacity_, samples_.capacity() + samples_.capacity() / 2);
        samples_.reserve(next);
        rates_.reserve(next);
    }
    StoredSample st;
    // Clamped to the previous time so times never fall, which the binary search in LowerBound
    // needs.
    st.timeMs = std::max(timeMs, lastTime_);
    lastTime_ = st.timeMs;
    std::array<float, ops::kSampleCounters> rate{};
    if (!s.ok()) {
        st.failure = s.failure.status;
        auto it = std::find(texts_.begin(), texts_.end(), s.failure.text);
        // Each distinct text is stored once and its index must fit in uint16_t; once the table
        // holds UINT16_MAX entries, a new text gets index 0.
        if (it == texts_.end() && texts_.size() < UINT16_MAX)
            it = texts_.insert(texts_.end(), s.failure.text);
        st.textIndex = it == texts_.end() ? 0 : static_cast<uint16_t>(it - texts_.begin());
    } else {
        st.inputs = s.inputs;
        st.running = s.running;
        st.counters = s.counters;
        st.status = s.status;
        if (lastValues_ != SIZE_MAX) {
            const StoredSample& prev = samples_[lastValues_];
            // For example, a counter at 100 and then at 150, 500 ms later, gives 100 pulses/s. The
            // previous sample may lie before a run of failures. Equal times, or a counter lower
            // than before, give 0.
            const double dt = static_cast<double>(st.timeMs - prev.timeMs) / 1000.0;
            for (unsigned n = 0; n < ops::kSampleCounters; ++n)
                rate[n] = dt > 0 && st.counters[n] >= prev.counters[n]
                              ? static_cast<float>((st.counters[n] - prev.counters[n]) / dt)
                              : 0.0f;
        }
        // Only samples with values move lastValues_; failures leave it on the sample before them.
        lastValues_ = samples_.size();
    }
    samples_.push_back(st);
    rates_.push_back(rate);
    AddToLevels();
    return !dropped;
}

void SampleStore::AddToLevels() {
    const size_t i = samples_.size() - 1;
    const Span one = Single(i);
    for (size_t l = 0; l < kBlocks.size(); ++l) {
        // A new span starts at each index that is a multiple of the block size, so levels_[l][k]
        // always covers samples from k*b on, the last span possibly partial.
        if (i % kBlocks[l] == 0)
            levels_[l].push_back(one);
        else
            levels_[l].back().Add(one);
    }
}

void SampleStore::Drop(size_t count) {
    count = std::min(count, samples_.size());
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<ptrdiff_t>(count));
    rates_.erase(rates_.begin(), rates_.begin() + static_cast<ptrdiff_t>(count));
    // count is a multiple of 4,096 when it comes from AppendAt, so whole spans go from every level
    // and span k still covers block k.
    for (size_t l = 0; l < kBlocks.size(); ++l)
        levels_[l].erase(levels_[l].begin(),
                         levels_[l].begin() + static_cast<ptrdiff_t>(count / kBlocks[l]));
    if (lastValues_ != SIZE_MAX)
        lastValues_ = lastValues_ >= count ? lastValues_ - count : SIZE_MAX;
    dropped_ += count;
}

ops::Sample SampleStore::At(size_t i) const {
    const StoredSample& st = samples_[i];
    ops::Sample s;
    s.wall = std::chrono::system_clock::time_point(std::chrono::milliseconds(st.timeMs));
    s.monotonic = std::chrono::steady_clock::time_point(std::chrono::milliseconds(st.timeMs));
    if (!st.ok()) {
        s.failure = {st.failure, texts_[st.textIndex]};
        return s;
    }
    s.inputs = st.inputs;
    s.running = st.running;
    s.counters = st.counters;
    s.status = st.status;
    return s;
}

size_t SampleStore::LowerBound(int64_t timeMs) const {
    return static_cast<size_t>(
        std::lower_bound(samples_.begin(), samples_.end(), timeMs,
                         [](const StoredSample& s, int64_t t) { return s.timeMs < t; }) -
        samples_.begin());
}

// A failure sample only sets failures to 1; with values at 0, Add skips its sentinel values.
Span SampleStore::Single(size_t i) const {
    Span one;
    const StoredSample& s = samples_[i];
    if (!s.ok()) {
        one.failures = 1;
        return one;
    }
    one.values = 1;
    for (unsigned n = 0; n < ops::kSampleCounters; ++n) {
        one.counterMin[n] = one.counterMax[n] = s.counters[n];
        one.rateMin[n] = one.rateMax[n] = rates_[i][n];
    }
    // Inputs go in the low nibble and running states in the high nibble, the layout Span's bit
    // fields use.
    one.bitsOr = one.bitsAnd = static_cast<uint8_t>(s.inputs | s.running << 4);
    one.statusOr = one.statusAnd = s.status;
    return one;
}

Span SampleStore::Aggregate(size_t from, size_t to) const {
    Span r;
    to = std::min(to, samples_.size());
    size_t i = from;
    while (i < to) {
        bool taken = false;
        // Coarsest first. For example, [10, 300) takes single samples 10 to 15, level-0 blocks
        // from 16 to 288 (the 256-block would end past 300), then single samples 288 to 299.
        for (size_t l = kBlocks.size(); l-- > 0;) {
            const size_t b = kBlocks[l];
            if (i % b == 0 && i + b <= to) {
                r.Add(levels_[l][i / b]);
                i += b;
                taken = true;
                break;
            }
        }
        if (!taken) r.Add(Single(i++));
    }
    return r;
}

size_t SampleStore::Bytes() const {
    // Counts capacities, not sizes, so reserved but unused room is included.
    size_t bytes =
        samples_.capacity() * sizeof(StoredSample) + rates_.capacity() * sizeof(rates_[0]);
    for (const auto& level : levels_)
        bytes += level.capacity() * sizeof(Span);
    for (const std::string& t : texts_)
        bytes += t.capacity();
    return bytes;
}

} // namespace dx::trends
