#include "QLinkFrame.h"

#include <algorithm>

#include "Crc16.h"

namespace dxwire {

std::array<uint8_t, kQLinkFrameSize> EncodeQLink(const QLinkFrame& f) {
    std::array<uint8_t, kQLinkFrameSize> out{kQLinkStart,      f.type,    f.address, f.command,
                                             f.objectOrStatus, f.data[0], f.data[1], f.data[2],
                                             f.data[3],        f.data[4]};
    const uint16_t crc = Crc16(out.data(), 10);
    out[10] = static_cast<uint8_t>(crc & 0xFF);
    out[11] = static_cast<uint8_t>(crc >> 8);
    return out;
}

std::optional<QLinkFrame> DecodeQLink(const uint8_t* b, size_t size) {
    if (size != kQLinkFrameSize || b[0] != kQLinkStart) return std::nullopt;
    if (b[1] != kQLinkRequest && b[1] != kQLinkReply) return std::nullopt;
    const uint16_t crc = Crc16(b, 10);
    if (b[10] != (crc & 0xFF) || b[11] != (crc >> 8)) return std::nullopt;
    return QLinkFrame{b[1], b[2], b[3], b[4], {b[5], b[6], b[7], b[8], b[9]}};
}

void QLinkDeframer::Feed(const uint8_t* bytes, size_t size) {
    // A line that only ever delivers noise must not make us hoard it.
    constexpr size_t kKeep = 4096;
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    if (buffer_.size() > kKeep) buffer_.erase(buffer_.begin(), buffer_.end() - kQLinkFrameSize);
}

std::optional<QLinkFrame> QLinkDeframer::Next() {
    size_t start = 0;
    while (true) {
        const auto it = std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(start),
                                  buffer_.end(), kQLinkStart);
        start = static_cast<size_t>(it - buffer_.begin());
        if (buffer_.size() - start < kQLinkFrameSize) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
            return std::nullopt;
        }
        if (auto frame = DecodeQLink(buffer_.data() + start, kQLinkFrameSize)) {
            buffer_.erase(buffer_.begin(),
                          buffer_.begin() + static_cast<std::ptrdiff_t>(start + kQLinkFrameSize));
            return frame;
        }
        ++start;
    }
}

} // namespace dxwire
