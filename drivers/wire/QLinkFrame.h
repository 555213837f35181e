// QLink-2 on the wire, as our drivers and the virtual module speak it. A request is
// twelve bytes, a reply fourteen:
//
//   0  0xA5            start of frame
//   1  0x51 / 0x52     request ('Q') / reply ('R'); the type gives the frame's length
//   2  address         request: the module addressed; reply: the module that answers
//   3  command         a reply repeats the command it answers
//   4  object/status   request: the object; reply: the module's status (0 = done)
//   5..9 D0..D4        data bytes
//   request: 10, 11    CRC-16 of bytes 0 to 9, low byte first
//   reply:   10, 11    the CRC of the request it answers (as that frame carried it),
//            12, 13    CRC-16 of bytes 0 to 11, low byte first
//
// The echoed request CRC ties a reply to its request: a reply that comes so late that
// a different request has gone out meanwhile carries another echo and is not taken.
//
// A receiver looks for 0xA5, takes as many bytes as the type byte says and checks the
// type and the CRC; when they do not hold, it drops that start byte and looks for the
// next 0xA5, so noise on the line costs only the frame it hit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace dxwire {

inline constexpr uint8_t kQLinkStart = 0xA5;
inline constexpr uint8_t kQLinkRequest = 0x51;
inline constexpr uint8_t kQLinkReply = 0x52;
inline constexpr size_t kQLinkRequestSize = 12;
inline constexpr size_t kQLinkReplySize = 14;

struct QLinkFrame {
    uint8_t type = kQLinkRequest;
    uint8_t address = 0;
    uint8_t command = 0;
    uint8_t objectOrStatus = 0;
    std::array<uint8_t, 5> data{}; // D0 to D4
    // Replies only: the CRC of the request answered (low byte first on the wire).
    uint16_t requestCheck = 0;

    bool operator==(const QLinkFrame&) const = default;
};

// The length of a frame of this type: 12 for a request, 14 for a reply, 0 for any
// other byte.
size_t QLinkFrameSize(uint8_t type);

// The frame's bytes with its CRC: 12 for a request, 14 for a reply (requestCheck
// goes in only then).
std::vector<uint8_t> EncodeQLink(const QLinkFrame& frame);

// The CRC a request frame carries, as a reply must echo it.
uint16_t QLinkRequestCheck(const QLinkFrame& request);

// The frame in exactly the bytes its type asks for, or nullopt when start, type,
// length or CRC do not hold. A request decodes with requestCheck 0.
std::optional<QLinkFrame> DecodeQLink(const uint8_t* bytes, size_t size);

// Collects bytes as they arrive (in any pieces) and hands out whole, checked frames.
class QLinkDeframer {
  public:
    void Feed(const uint8_t* bytes, size_t size);
    // The next good frame, if the bytes so far hold one; bytes before it are dropped.
    std::optional<QLinkFrame> Next();
    void Clear() { buffer_.clear(); }
    size_t Pending() const { return buffer_.size(); }
    // The bytes kept for a frame not yet whole.
    const std::vector<uint8_t>& PendingBytes() const { return buffer_; }

  private:
    std::vector<uint8_t> buffer_;
};

} // namespace dxwire
