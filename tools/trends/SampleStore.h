// The samples a trends window holds: compact, in time order, at most a day at the
// shortest interval (864,000 samples) within 64 MiB; beyond that the oldest go, a block
// at a time, and the store says so. For drawing it keeps the minimum and maximum of
// every series per block of 16, 256 and 4,096 samples, so that the values of a pixel
// column cost about the same whether it covers ten samples or ten thousand.
// Qt-free: the bench measures it without a window.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Sampler.h"

namespace dx::trends {

// The series a plot can show. Inputs and run states are bits; counters and rates numbers;
// the status register's bits are one series of 32 bits.
enum class SeriesKind { Input, Counter, Rate, Running, Status };

struct StoredSample {
    int64_t timeMs = 0; // on the plot's time axis: ms since the Unix epoch, never falling
    std::array<uint32_t, ops::kSampleCounters> counters{};
    uint32_t status = 0;
    uint32_t failure = 0;   // 0: the values were read; else the failure's code
    uint16_t textIndex = 0; // of the failure's text in Texts()
    uint8_t inputs = 0;
    uint8_t running = 0;
    bool ok() const { return failure == 0; }
};

// The aggregate of a run of samples: minimum and maximum of each number, OR and AND of
// each bit field (a bit that was 1 somewhere, and one that was 1 everywhere).
struct Span {
    std::array<uint32_t, ops::kSampleCounters> counterMin{UINT32_MAX, UINT32_MAX, UINT32_MAX,
                                                          UINT32_MAX};
    std::array<uint32_t, ops::kSampleCounters> counterMax{};
    std::array<float, ops::kSampleCounters> rateMin{1e30f, 1e30f, 1e30f, 1e30f};
    std::array<float, ops::kSampleCounters> rateMax{-1e30f, -1e30f, -1e30f, -1e30f};
    uint8_t bitsOr = 0, bitsAnd = 0xFF; // inputs (low nibble), running (high nibble)
    uint32_t statusOr = 0, statusAnd = 0xFFFFFFFF;
    uint32_t values = 0;   // samples with values
    uint32_t failures = 0; // failure samples
    void Add(const Span& other);
};

class SampleStore {
  public:
    static constexpr size_t kDefaultCapacity = 864'000;
    explicit SampleStore(size_t capacity = kDefaultCapacity);

    // Appends a sample; gives false when the oldest had to go to make room.
    bool Append(const ops::Sample& sample);
    // Appends one whose time is given (a recording read from a file).
    bool AppendAt(const ops::Sample& sample, int64_t timeMs);
    void Clear();

    size_t size() const { return samples_.size(); }
    bool empty() const { return samples_.empty(); }
    const StoredSample& operator[](size_t i) const { return samples_[i]; }
    // The rate of counter n at sample i in pulses per second: from the last sample with
    // values before it; 0 for the first, after a failure gap it spans the gap, and a
    // counter that went back (cleared, preset) has 0.
    float Rate(size_t i, unsigned n) const { return rates_[i][n]; }
    const std::string& Text(uint16_t index) const { return texts_[index]; }
    // The sample as the sampler gave it (the wall time is the stored time).
    ops::Sample At(size_t i) const;
    // Samples dropped from the front since the start or the last Clear.
    uint64_t dropped() const { return dropped_; }
    size_t capacity() const { return capacity_; }

    // The first sample at or after the time (size() when none).
    size_t LowerBound(int64_t timeMs) const;
    // The aggregate of samples [from, to).
    Span Aggregate(size_t from, size_t to) const;
    // The aggregate of one sample.
    Span Single(size_t i) const;

    // Bytes held (for the bench and the memory note).
    size_t Bytes() const;

  private:
    void Drop(size_t count);
    void AddToLevels();

    size_t capacity_;
    std::vector<StoredSample> samples_;
    std::vector<std::array<float, ops::kSampleCounters>> rates_;
    static constexpr std::array<size_t, 3> kBlocks{16, 256, 4096};
    std::array<std::vector<Span>, 3> levels_;
    std::vector<std::string> texts_;
    int64_t lastTime_ = INT64_MIN;
    int64_t firstWall_ = 0, firstMono_ = 0;
    bool haveClock_ = false;
    size_t lastValues_ = SIZE_MAX; // the last sample with values
    uint64_t dropped_ = 0;
};

} // namespace dx::trends
