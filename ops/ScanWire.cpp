#include "ScanWire.h"

#include "ModbusRtu.h"
#include "QLinkFrame.h"
#include "dx_driver_abi.h"

namespace dx::ops {
namespace {

using std::chrono::nanoseconds;

constexpr uint8_t kModbusException69 = dxwire::kModbusFunction69 | dxwire::kModbusExceptionFlag;

WireClock::time_point TimeOf(uint64_t ns) {
    return WireClock::time_point(
        std::chrono::duration_cast<WireClock::duration>(nanoseconds(static_cast<int64_t>(ns))));
}

// Where a frame could begin: QLink-2's start byte and a type of ours; Modbus RTU's
// function 69 or its exception after the address.
bool HeaderAt(bool modbus, const std::vector<uint8_t>& b, size_t at) {
    if (at + 1 >= b.size()) return false;
    if (modbus) return b[at + 1] == dxwire::kModbusFunction69 || b[at + 1] == kModbusException69;
    return b[at] == dxwire::kQLinkStart && dxwire::QLinkFrameSize(b[at + 1]) != 0;
}

// Another frame's beginning inside [from, to): the bytes at `from - 1` were a false
// start, not a damaged frame.
bool HeaderWithin(bool modbus, const std::vector<uint8_t>& b, size_t from, size_t to) {
    for (size_t q = from; q < to && q < b.size(); ++q)
        if (HeaderAt(modbus, b, q)) return true;
    return false;
}

// The size of the frame beginning at `at`: 0 when none can begin there, nullopt while the
// bytes so far do not tell.
std::optional<size_t> FrameSizeAt(bool modbus, const std::vector<uint8_t>& b, size_t at) {
    const size_t left = b.size() - at;
    if (modbus) {
        if (left < 2) return std::nullopt;
        if (b[at + 1] == kModbusException69) return dxwire::kModbusExceptionSize;
        if (b[at + 1] != dxwire::kModbusFunction69) return 0;
        return dxwire::ModbusReplySize(b.data() + at, left);
    }
    if (b[at] != dxwire::kQLinkStart) return 0;
    if (left < 2) return std::nullopt;
    return dxwire::QLinkFrameSize(b[at + 1]);
}

} // namespace

void WireHeard::Append(WireHeard&& more) {
    sent.insert(sent.end(), more.sent.begin(), more.sent.end());
    replies.insert(replies.end(), more.replies.begin(), more.replies.end());
    damaged.insert(damaged.end(), more.damaged.begin(), more.damaged.end());
    noise += more.noise;
    earlyBytes = earlyBytes || more.earlyBytes;
}

void ScanWireReader::Parse(WireHeard& heard, bool final) {
    const std::vector<uint8_t>& b = pending_;
    size_t p = 0;
    while (p < b.size()) {
        const std::optional<size_t> size = FrameSizeAt(modbus_, b, p);
        if (size && *size == 0) { // no frame begins here
            Noisy(heard);
            ++p;
            continue;
        }
        if (!size || b.size() - p < *size) {
            // Not whole yet: a false start if another frame begins within it, else
            // the rest may still come.
            if (HeaderWithin(modbus_, b, p + 1, b.size())) {
                Noisy(heard);
                ++p;
                continue;
            }
            if (!final) break;
            // Cut short by silence: a reply's beginning with nothing after it, unless it
            // is the last false start of a line that chattered just before.
            if (b.size() - p >= 2 && HeaderAt(modbus_, b, p) && !(noisyUntil_ >= lastByte_))
                heard.damaged.push_back(lastByte_);
            else
                heard.noise += b.size() - p;
            p = b.size();
            break;
        }
        const uint8_t* f = b.data() + p;
        if (modbus_) {
            if (dxwire::CrcHolds(f, *size)) {
                HeardReply r{f[0], std::nullopt, lastByte_, pendingEarly_};
                if (f[1] == dxwire::kModbusFunction69)
                    r.echo = static_cast<uint16_t>(f[*size - 4] | f[*size - 3] << 8);
                heard.replies.push_back(r);
                p += *size;
                continue;
            }
        } else if (const auto frame = dxwire::DecodeQLink(f, *size)) {
            // A request heard back is our own echo (or another master's): neither a
            // reply nor damage.
            if (frame->type == dxwire::kQLinkReply)
                heard.replies.push_back(
                    {frame->address, frame->requestCheck, lastByte_, pendingEarly_});
            p += *size;
            continue;
        }
        if (HeaderWithin(modbus_, b, p + 1, p + *size)) {
            Noisy(heard);
            ++p;
            continue;
        }
        heard.damaged.push_back(lastByte_);
        p += *size;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(p));
}

void ScanWireReader::Noisy(WireHeard& heard) {
    ++heard.noise;
    noisyUntil_ = lastByte_ + kCutShortAfter;
}

void ScanWireReader::Cut(WireHeard& heard) {
    Parse(heard, true);
    pending_.clear();
}

WireHeard ScanWireReader::Read(const std::vector<WirePiece>& pieces) {
    WireHeard heard;
    std::vector<uint8_t> sent;
    bool requestSent = false;
    for (const WirePiece& piece : pieces) {
        const auto at = TimeOf(piece.timeNs);
        if (piece.direction == DX_TRACE_SENT) {
            requestSent = true;
            sent.insert(sent.end(), piece.bytes.begin(), piece.bytes.end());
            const size_t size = modbus_ ? 14 : dxwire::kQLinkRequestSize;
            if (sent.size() >= size) {
                const uint8_t address = modbus_ ? sent[0] : sent[2];
                // The request's own CRC, as a reply echoes it: its last two bytes.
                heard.sent.push_back(
                    {address, static_cast<uint16_t>(sent[size - 2] | sent[size - 1] << 8), at});
                sent.clear();
            }
            continue;
        }
        // Bytes read away before a request went out lay unread for a time nobody knows:
        // they may have come right after the last byte. Only a silence heard while the
        // line was read cuts a frame short.
        if (!pending_.empty() && piece.direction != DX_TRACE_DROPPED &&
            at - lastByte_ > kCutShortAfter)
            Cut(heard);
        const bool early = piece.direction == DX_TRACE_DROPPED || !requestSent;
        heard.earlyBytes = heard.earlyBytes || early;
        pendingEarly_ = early;
        pending_.insert(pending_.end(), piece.bytes.begin(), piece.bytes.end());
        lastByte_ = at;
        Parse(heard, false);
    }
    if (!pending_.empty() && WireClock::now() - lastByte_ > kCutShortAfter) Cut(heard);
    return heard;
}

} // namespace dx::ops
