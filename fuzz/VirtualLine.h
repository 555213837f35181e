// A byte line played from fuzz input on a clock of its own, so that an exchange can
// be driven through a whole flood, trickle or stream of false starts without waiting
// for it, and so that a flood the fuzzer makes up can never hang the fuzzer.
//
// The input is a run of pieces: a head byte, then 1 + head % 32 bytes (fewer at the
// end of the input). The head's top three bits say how long after the piece before it
// the piece arrives (from the moment the request is written): 0, 0, 1, 2, 5, 10, 30 or
// 70 ms, so a run of heads below 0x40 is a flood. A read gives at most one piece (what
// one burst of a serial adapter, or one datagram, brings) and costs time (kReadCost),
// as handling the bytes does on a real machine: in a flood, bytes are always waiting.
//
// The line checks the promise every exchange makes: no read begins once the time-out
// has passed. A read that does aborts (the fuzzer's finding).
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <span>
#include <vector>

#include "ByteLine.h"

namespace dxfuzz {

using namespace std::chrono_literals;

class VirtualLine : public dxdrv::ByteLine {
  public:
    static constexpr auto kReadCost = 5ms;

    // The exchange under test starts right after this, with this time-out.
    VirtualLine(std::span<const uint8_t> input, std::chrono::milliseconds timeout)
        : deadline_(now_ + timeout) {
        constexpr std::array<int, 8> kGapMs{0, 0, 1, 2, 5, 10, 30, 70};
        std::chrono::milliseconds at{0};
        for (size_t i = 0; i + 1 < input.size();) {
            const uint8_t head = input[i];
            const size_t length = std::min<size_t>(1u + head % 32, input.size() - i - 1);
            at += std::chrono::milliseconds(kGapMs[head >> 5]);
            pieces_.push_back({at,
                               {input.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                input.begin() + static_cast<std::ptrdiff_t>(i + 1 + length)}});
            payload_.insert(payload_.end(), pieces_.back().bytes.begin(),
                            pieces_.back().bytes.end());
            i += 1 + length;
        }
    }

    // The bytes of all pieces, without their heads: where a reply taken must stand.
    const std::vector<uint8_t>& Payload() const { return payload_; }
    // The exchange's deadline, on this line's clock.
    dxdrv::Clock::time_point Deadline() const { return deadline_; }

    dxdrv::Clock::time_point Now() const override { return now_; }

    uint32_t Write(std::span<const uint8_t>, const dxdrv::Deadline&) override {
        if (!written_) {
            written_ = true;
            writtenAt_ = now_;
        }
        return 0;
    }

    dxdrv::ReadResult Read(std::span<uint8_t> into, const dxdrv::Deadline& deadline) override {
        if (now_ >= deadline_) std::abort(); // a read begun after the time-out
        if (!written_ || pieces_.empty()) {  // nothing will come: wait out the deadline
            now_ = std::max(now_, deadline.End());
            return {};
        }
        const auto arrives = writtenAt_ + pieces_.front().at;
        if (arrives > now_) {
            if (arrives > deadline.End()) { // not before the deadline: poll() gives up
                now_ = std::max(now_, deadline.End());
                return {};
            }
            now_ = arrives;
        }
        auto& bytes = pieces_.front().bytes;
        const size_t n = std::min(bytes.size(), into.size());
        std::copy_n(bytes.begin(), n, into.begin());
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        if (bytes.empty()) pieces_.pop_front();
        now_ += kReadCost;
        return {0, n};
    }

    void DiscardInput() override {} // nothing has arrived before the request

  private:
    struct Piece {
        std::chrono::milliseconds at;
        std::vector<uint8_t> bytes;
    };
    std::deque<Piece> pieces_;
    std::vector<uint8_t> payload_;
    dxdrv::Clock::time_point now_{std::chrono::hours(1)};
    dxdrv::Clock::time_point deadline_;
    bool written_ = false;
    dxdrv::Clock::time_point writtenAt_{};
};

} // namespace dxfuzz
