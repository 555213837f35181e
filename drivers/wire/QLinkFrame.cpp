#include "QLinkFrame.h"

#include <algorithm>

#include "Crc16.h"

namespace dxwire {
namespace {

void AppendCrc(std::vector<uint8_t>& frame) {
    const uint16_t crc = Crc16(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
}

} // namespace

size_t QLinkFrameSize(uint8_t type) {
    if (type == kQLinkRequest) return kQLinkRequestSize;
    if (type == kQLinkReply) return kQLinkReplySize;
    return 0;
}

std::vector<uint8_t> EncodeQLink(const QLinkFrame& f) {
    std::vector<uint8_t> out{kQLinkStart, f.type,    f.address, f.command, f.objectOrStatus,
                             f.data[0],   f.data[1], f.data[2], f.data[3], f.data[4]};
    if (f.type == kQLinkReply) {
        out.push_back(static_cast<uint8_t>(f.requestCheck & 0xFF));
        out.push_back(static_cast<uint8_t>(f.requestCheck >> 8));
    }
    AppendCrc(out);
    return out;
}

uint16_t QLinkRequestCheck(const QLinkFrame& request) {
    QLinkFrame asRequest = request;
    asRequest.type = kQLinkRequest;
    const auto bytes = EncodeQLink(asRequest);
    return static_cast<uint16_t>(bytes[kQLinkRequestSize - 2] | bytes[kQLinkRequestSize - 1] << 8);
}

std::optional<QLinkFrame> DecodeQLink(const uint8_t* b, size_t size) {
    if (size < 2 || b[0] != kQLinkStart) return std::nullopt;
    const size_t expected = QLinkFrameSize(b[1]);
    if (expected == 0 || size != expected) return std::nullopt;
    const uint16_t crc = Crc16(b, size - 2);
    if (b[size - 2] != (crc & 0xFF) || b[size - 1] != (crc >> 8)) return std::nullopt;
    QLinkFrame f{b[1], b[2], b[3], b[4], {b[5], b[6], b[7], b[8], b[9]}};
    if (b[1] == kQLinkReply) f.requestCheck = static_cast<uint16_t>(b[10] | b[11] << 8);
    return f;
}

void QLinkDeframer::Feed(const uint8_t* bytes, size_t size) {
    // A line that only ever delivers noise must not make us hoard it; the tail kept
    // may still be the start of a frame.
    constexpr size_t kKeep = 4096;
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    if (buffer_.size() > kKeep) buffer_.erase(buffer_.begin(), buffer_.end() - kQLinkReplySize);
}

std::optional<QLinkFrame> QLinkDeframer::Next() {
    size_t start = 0;
    while (true) {
        const auto it = std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(start),
                                  buffer_.end(), kQLinkStart);
        start = static_cast<size_t>(it - buffer_.begin());
        const size_t left = buffer_.size() - start;
        if (left >= 2) {
            // The type byte tells the length; a start byte followed by none of ours is
            // no frame.
            const size_t size = QLinkFrameSize(buffer_[start + 1]);
            if (size == 0) {
                ++start;
                continue;
            }
            // A false start claims at most 14 bytes, and a whole frame after it (at
            // least two bytes on, twelve long) ends no earlier: waiting for the false
            // start's bytes never holds a whole frame back.
            if (left >= size) {
                if (auto frame = DecodeQLink(buffer_.data() + start, size)) {
                    buffer_.erase(buffer_.begin(),
                                  buffer_.begin() + static_cast<std::ptrdiff_t>(start + size));
                    return frame;
                }
                ++start;
                continue;
            }
        }
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
        return std::nullopt;
    }
}

} // namespace dxwire
