// What the bytes on the wire during a scan came to: the requests that went out, the
// good replies with the address inside them, damaged frames and noise. The scan reads
// them itself (through comm's WireTap), because a driver's answer only says "nothing
// for this request": a reply that came late, to an earlier request, names its sender
// and the request it answers, and the scan credits it to that address.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "WireCapture.h"

namespace dx::ops {

using WireClock = std::chrono::steady_clock;

// A request that went out: to whom, the check a reply to it echoes, when.
struct SentRequest {
    uint8_t address = 0;
    uint16_t check = 0;
    WireClock::time_point at;
};

// A good reply frame: the address inside it and the request check it echoes (none for a
// Modbus exception, which carries no echo).
struct HeardReply {
    uint8_t address = 0;
    std::optional<uint16_t> echo;
    WireClock::time_point at;
    bool beforeRequest = false; // read away before this exchange's request went out
};

// What one exchange's bytes (or several exchanges') came to.
struct WireHeard {
    std::vector<SentRequest> sent;
    std::vector<HeardReply> replies;
    // Frames with a reply's beginning and length whose check fails, or that were cut
    // short by silence: damaged replies of someone asked.
    std::vector<WireClock::time_point> damaged;
    // Bytes that form no frame: false starts, stray bytes, a line that chatters.
    size_t noise = 0;
    // Bytes (of any kind) that were on the line before the request went out.
    bool earlyBytes = false;

    void Append(WireHeard&& more);
};

// Reads the pieces of one line in the order they came, across exchanges: a frame may
// begin in one exchange and end in the next.
class ScanWireReader {
  public:
    explicit ScanWireReader(bool modbus) : modbus_(modbus) {}
    WireHeard Read(const std::vector<WirePiece>& pieces);

  private:
    void Parse(WireHeard& heard, bool final);
    void Cut(WireHeard& heard); // what waits for more bytes, taken as cut short
    void Noisy(WireHeard& heard);

    bool modbus_;
    std::vector<uint8_t> pending_;
    WireClock::time_point lastByte_;
    WireClock::time_point noisyUntil_; // a frame cut short before this is noise's too
    bool pendingEarly_ = false;
};

// The silence after which a frame that has begun and not ended counts as cut short.
inline constexpr std::chrono::milliseconds kCutShortAfter{50};

} // namespace dx::ops
