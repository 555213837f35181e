/*
 * Routes the driver's trace callback into thread-local sinks on the calling thread. A WireCapture
 * points OnWire at one transaction's WireBytes, and a WireTap keeps whole pieces as well. OnWire
 * sorts each piece into sent, early or received, by its direction and by whether anything has been
 * sent yet.
 */
#include "WireCapture.h"

#include <algorithm>
#include <utility>

namespace dx {
namespace {

struct Capture {
    WireBytes* into = nullptr;
    int64_t startNs = 0;
};
thread_local Capture tCapture;
thread_local WireTap* tTap = nullptr;

void Append(const uint8_t* bytes, uint32_t count, uint8_t* kept, size_t room, uint32_t& total) {
    // Copies only what still fits but counts every byte: with room 32, total 30 and count 5, two
    // bytes are copied and total becomes 35, after which nothing more is copied.
    if (total < room) std::copy_n(bytes, std::min<size_t>(count, room - total), kept + total);
    total += count;
}

// Runs inside the driver's _Send, on the thread that called it.
void OnWire(void*, uint32_t, uint32_t direction, const uint8_t* bytes, uint32_t count,
            uint64_t timeNs) {
    if (tTap && bytes) tTap->Keep(direction, bytes, count, timeNs);
    WireBytes* w = tCapture.into;
    if (!w || !bytes) return;
    if (direction == DX_TRACE_SENT) {
        Append(bytes, count, w->sent.data(), WireBytes::kMaxSent, w->sentTotal);
        return;
    }
    // Before the request went out, whatever arrives is left over from earlier.
    if (direction == DX_TRACE_DROPPED || w->sentTotal == 0) {
        Append(bytes, count, w->early.data(), WireBytes::kMaxEarly, w->earlyTotal);
        return;
    }
    // A report stamped before startNs counts as 0 µs: 1,500,000 ns after the start gives 1500 µs.
    const int64_t sinceStart = static_cast<int64_t>(timeNs) - tCapture.startNs;
    const auto us = static_cast<uint32_t>(std::max<int64_t>(sinceStart, 0) / 1000);
    if (w->receivedTotal == 0) w->firstReceivedUs = us;
    w->lastReceivedUs = us;
    Append(bytes, count, w->received.data(), WireBytes::kMaxReceived, w->receivedTotal);
}

} // namespace

void StartWireTrace(const DriverApi& api) {
    if (api.SetTrace) api.SetTrace(&OnWire, nullptr);
}

void StopWireTrace(const DriverApi& api) {
    if (api.SetTrace) api.SetTrace(nullptr, nullptr);
}

WireCapture::WireCapture(WireBytes& into, int64_t startNs) {
    tCapture = {&into, startNs};
}

WireCapture::~WireCapture() {
    tCapture = {};
}

// Taps nest, each restoring the one it replaced, so they must end in reverse order on the thread
// that made them.
WireTap::WireTap() : previous_(tTap) {
    tTap = this;
}

WireTap::~WireTap() {
    tTap = previous_;
}

std::vector<WirePiece> WireTap::Take() {
    // The count is reset together with the pieces, so the limit starts afresh after each Take.
    bytes_ = 0;
    return std::exchange(pieces_, {});
}

void WireTap::Keep(uint32_t direction, const uint8_t* bytes, uint32_t count, uint64_t timeNs) {
    pieces_.push_back({direction, timeNs, std::vector<uint8_t>(bytes, bytes + count)});
    bytes_ += count;
    // Drops the oldest pieces until the total is within kMaxBytes, but always keeps the newest
    // piece, even when it alone is larger.
    while (bytes_ > kMaxBytes && pieces_.size() > 1) {
        bytes_ -= pieces_.front().bytes.size();
        pieces_.erase(pieces_.begin());
    }
}

} // namespace dx
