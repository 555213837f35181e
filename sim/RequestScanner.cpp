#include "RequestScanner.h"

#include "ModbusRtu.h"
#include "QLinkFrame.h"

namespace dxsim {

namespace {

enum class Verdict { Frame, NotHere, NeedMore };

// The CRC of a frame as its last two bytes carry it, low byte first.
uint16_t CheckAt(const uint8_t* crc) {
    return static_cast<uint16_t>(crc[0] | crc[1] << 8);
}

// Whether a QLink-2 request starts at b (of n bytes available).
Verdict QLinkAt(const uint8_t* b, size_t n, ScannedRequest& out) {
    if (b[0] != dxwire::kQLinkStart) return Verdict::NotHere;
    if (n < dxwire::kQLinkRequestSize) return Verdict::NeedMore;
    const auto f = dxwire::DecodeQLink(b, dxwire::kQLinkRequestSize);
    if (!f || f->type != dxwire::kQLinkRequest) return Verdict::NotHere;
    out.request = Request{f->address, f->command, f->objectOrStatus, f->data};
    out.check = CheckAt(b + dxwire::kQLinkRequestSize - 2);
    return Verdict::Frame;
}

// Whether a Modbus function 69 request (length field 8) starts at b.
Verdict ModbusAt(const uint8_t* b, size_t n, ScannedRequest& out) {
    const uint8_t head[] = {dxwire::kModbusFunction69, 0, 8};
    for (size_t i = 0; i < 3; ++i) {
        if (n < i + 2) return Verdict::NeedMore;
        if (b[i + 1] != head[i]) return Verdict::NotHere;
    }
    if (n < kModbusRequestSize) return Verdict::NeedMore;
    if (!dxwire::CrcHolds(b, kModbusRequestSize)) return Verdict::NotHere;
    out.request = Request{b[0], b[5], b[6], {b[7], b[8], b[9], b[10], b[11]}};
    out.check = CheckAt(b + kModbusRequestSize - 2);
    return Verdict::Frame;
}

} // namespace

void RequestScanner::Feed(const uint8_t* bytes, size_t size) {
    // A line that delivers only noise must not make us hoard it.
    constexpr size_t kKeep = 4096;
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    if (buffer_.size() > kKeep) Drop(buffer_.size() - kModbusRequestSize);
}

void RequestScanner::Drop(size_t count) {
    dropped_ += count;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
}

std::optional<ScannedRequest> RequestScanner::Next() {
    for (size_t start = 0; start < buffer_.size(); ++start) {
        const uint8_t* b = buffer_.data() + start;
        const size_t n = buffer_.size() - start;
        ScannedRequest found;
        const Verdict q = QLinkAt(b, n, found);
        if (q == Verdict::Frame) {
            found.protocol = WireProtocol::QLink2;
            Drop(start);
            buffer_.erase(buffer_.begin(),
                          buffer_.begin() + static_cast<std::ptrdiff_t>(dxwire::kQLinkRequestSize));
            return found;
        }
        const Verdict m = ModbusAt(b, n, found);
        if (m == Verdict::Frame) {
            found.protocol = WireProtocol::ModbusRtu;
            Drop(start);
            buffer_.erase(buffer_.begin(),
                          buffer_.begin() + static_cast<std::ptrdiff_t>(kModbusRequestSize));
            return found;
        }
        // A frame may still be arriving here: keep it and what follows.
        if (q == Verdict::NeedMore || m == Verdict::NeedMore) {
            Drop(start);
            return std::nullopt;
        }
    }
    Clear();
    return std::nullopt;
}

} // namespace dxsim
