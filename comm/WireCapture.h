// Takes the bytes a driver reports through its optional _SetTrace into the record of the
// transaction running on the same thread. A library without the entry point is used as
// before, and its records say that nothing is known of the wire.
#pragma once

#include <cstdint>
#include <vector>

#include "DriverApi.h"
#include "TransactionObserver.h"

namespace dx {

// Asks the bound library to report its bytes, when it can; called once it is bound.
void StartWireTrace(const DriverApi& api);
// Asks it to stop; called before it is unloaded.
void StopWireTrace(const DriverApi& api);

// While it lives, the bytes the driver reports on this thread go into `into`; times are
// counted from startNs (the monotonic clock, as the driver's reports).
class WireCapture {
  public:
    WireCapture(WireBytes& into, int64_t startNs);
    ~WireCapture();
    WireCapture(const WireCapture&) = delete;
    WireCapture& operator=(const WireCapture&) = delete;
};

// One piece of bytes as the driver reported it: DX_TRACE_SENT, _RECEIVED or _DROPPED,
// when (the monotonic clock in ns) and the bytes.
struct WirePiece {
    uint32_t direction = 0;
    uint64_t timeNs = 0;
    std::vector<uint8_t> bytes;
};

// While it lives, every piece the driver reports on this thread is kept here too, whole,
// for a caller that reads the wire itself (the bus scan credits a late reply to the
// address inside it). The transactions and their observer stay exactly as they are.
// A line that never falls silent cannot make it hoard: past kMaxBytes it keeps the
// newest pieces.
class WireTap {
  public:
    static constexpr size_t kMaxBytes = 64 * 1024;
    WireTap();
    ~WireTap();
    WireTap(const WireTap&) = delete;
    WireTap& operator=(const WireTap&) = delete;
    // The pieces since the last call, oldest first.
    std::vector<WirePiece> Take();
    // For the driver's report: keeps a piece.
    void Keep(uint32_t direction, const uint8_t* bytes, uint32_t count, uint64_t timeNs);

  private:
    std::vector<WirePiece> pieces_;
    size_t bytes_ = 0;
    WireTap* previous_;
};

} // namespace dx
