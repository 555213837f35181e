// QLink-2 on the wire, as our drivers and the virtual module speak it. Every frame is
// twelve bytes:
//
//   0  0xA5            start of frame
//   1  0x51 / 0x52     request ('Q') / reply ('R')
//   2  address         request: the module addressed; reply: the module that answers
//   3  command         a reply repeats the command it answers
//   4  object/status   request: the object; reply: the module's status (0 = done)
//   5..9 D0..D4        data bytes
//   10, 11             CRC-16 of bytes 0 to 9, low byte first
//
// A receiver looks for 0xA5, takes twelve bytes and checks the type and the CRC; when
// they do not hold, it drops that start byte and looks for the next 0xA5, so noise on
// the line costs only the frame it hit.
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
inline constexpr size_t kQLinkFrameSize = 12;

struct QLinkFrame {
    uint8_t type = kQLinkRequest;
    uint8_t address = 0;
    uint8_t command = 0;
    uint8_t objectOrStatus = 0;
    std::array<uint8_t, 5> data{}; // D0 to D4

    bool operator==(const QLinkFrame&) const = default;
};

std::array<uint8_t, kQLinkFrameSize> EncodeQLink(const QLinkFrame& frame);

// The frame in exactly twelve bytes, or nullopt when start, type or CRC do not hold.
std::optional<QLinkFrame> DecodeQLink(const uint8_t* bytes, size_t size);

// Collects bytes as they arrive (in any pieces) and hands out whole, checked frames.
class QLinkDeframer {
  public:
    void Feed(const uint8_t* bytes, size_t size);
    // The next good frame, if the bytes so far hold one; bytes before it are dropped.
    std::optional<QLinkFrame> Next();
    void Clear() { buffer_.clear(); }
    size_t Pending() const { return buffer_.size(); }

  private:
    std::vector<uint8_t> buffer_;
};

} // namespace dxwire
