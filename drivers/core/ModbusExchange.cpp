#include "ModbusExchange.h"

#include <algorithm>
#include <array>

#include "Crc16.h"
#include "DriverCodes.h"
#include "ModbusRtu.h"

namespace dxdrv {
namespace {

using std::chrono::microseconds;

// Bytes that cannot be part of a reply any more are dropped once this many pile up.
constexpr size_t kKeepBytes = 4096;
// A character on the wire: start bit, 8 data bits, parity or second stop bit, stop.
constexpr unsigned kBitsPerChar = 11;

bool AnswersRequest(std::span<const uint8_t> frame, std::span<const uint8_t> request,
                    uint16_t requestCrc) {
    if (frame[1] != dxwire::kModbusFunction69) return true; // an exception carries no echo
    // The echo of the request's CRC sits right before the reply's own CRC: it tells a
    // reply to this request from a late one to an earlier request.
    const size_t echo = frame.size() - 2 - dxwire::kModbusRequestCheckSize;
    if (frame[echo] != (requestCrc & 0xFF) || frame[echo + 1] != (requestCrc >> 8)) return false;
    if (request.size() < 6) return true;
    // Function 69 carries the module's own address and the command: a reply must
    // repeat them.
    return frame.size() >= 6 && frame[4] == request[4] && frame[5] == request[5];
}

} // namespace

FoundReply FindModbusReply(std::span<const uint8_t> bytes, std::span<const uint8_t> request) {
    FoundReply found;
    found.settled = bytes.size();
    if (request.size() < 2) return found;
    const uint8_t address = request[0];
    const uint8_t function = request[1];
    const uint16_t requestCrc = dxwire::Crc16(request.data(), request.size());
    bool waiting = false; // a start seen that more bytes may still make whole
    const auto wait = [&](size_t start) {
        if (!waiting) found.settled = start;
        waiting = true;
    };
    for (size_t start = 0; start < bytes.size(); ++start) {
        const uint8_t* b = bytes.data() + start;
        const size_t left = bytes.size() - start;
        if (b[0] != address) continue;
        if (left < 2) {
            wait(start);
            continue;
        }
        if (b[1] != function && b[1] != (function | dxwire::kModbusExceptionFlag)) continue;
        size_t size = dxwire::kModbusExceptionSize;
        if (b[1] == function) {
            const auto known = dxwire::ModbusReplySize(b, left);
            if (!known) { // length not in yet: a later start may still be whole
                wait(start);
                continue;
            }
            size = *known;
        }
        if (size == 0) continue;
        if (left < size) {
            wait(start);
            continue;
        }
        if (!dxwire::CrcHolds(b, size)) continue;
        if (!AnswersRequest({b, size}, request, requestCrc)) {
            found.foreign = true;
            continue;
        }
        found.offset = start;
        found.size = size;
        found.kept = size - 2 - (b[1] == function ? dxwire::kModbusRequestCheckSize : size_t{0});
        found.settled = 0;
        return found;
    }
    return found;
}

uint32_t ModbusLine::WaitForSilence(const Deadline& deadline) {
    const microseconds gap(dxwire::ModbusInterFrameMicros(baud_));
    line_.DiscardInput();
    std::array<uint8_t, 256> sink{};
    while (true) {
        const auto quietFrom = lastActivity_ + gap;
        const auto now = line_.Now();
        if (now >= quietFrom) return code::Ok;
        if (deadline.PassedAt(now)) return code::TimeoutGarbled; // the line never fell silent
        const ReadResult r = line_.Read(sink, Deadline(std::min(quietFrom, deadline.End())));
        if (r.code != code::Ok) return r.code;
        if (r.bytes > 0) lastActivity_ = line_.Now();
    }
}

uint32_t ModbusLine::Exchange(std::span<const uint8_t> request, std::chrono::milliseconds timeout,
                              std::vector<uint8_t>& reply) {
    const Deadline deadline(line_.Now() + timeout);
    if (const uint32_t c = WaitForSilence(deadline); c != code::Ok) return c;

    const auto frame = dxwire::WithCrc({request.begin(), request.end()});
    if (const uint32_t c = line_.Write(frame, deadline); c != code::Ok) return c;
    // write() returns once the bytes are queued; the line is busy until they are out.
    lastActivity_ = line_.Now() + microseconds(frame.size() * kBitsPerChar * 1'000'000ull / baud_);

    // The reply is found by its length and CRC, not by the gaps between its bytes: a
    // USB adapter delivers bytes in bursts (every 16 ms by default on FTDI chips), so
    // gaps inside a frame can far exceed 1.5 character times.
    std::vector<uint8_t> bytes;
    size_t heard = 0;
    bool foreign = false;
    std::array<uint8_t, 256> chunk{};
    while (true) {
        // Checked before every read, not only when a read brings nothing: a line that
        // never falls silent always has bytes to read.
        if (deadline.PassedAt(line_.Now()))
            return heard > 0 || foreign ? code::TimeoutGarbled : code::Timeout;
        const ReadResult r = line_.Read(chunk, deadline);
        if (r.code != code::Ok) return r.code;
        if (r.bytes == 0) return heard > 0 || foreign ? code::TimeoutGarbled : code::Timeout;
        lastActivity_ = line_.Now();
        heard += r.bytes;
        bytes.insert(bytes.end(), chunk.begin(),
                     chunk.begin() + static_cast<std::ptrdiff_t>(r.bytes));
        // Our own request, echoed by the line (once or again and again), is no reply
        // but no damage either.
        while (bytes.size() >= frame.size() &&
               std::equal(frame.begin(), frame.end(), bytes.begin())) {
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(frame.size()));
            heard -= frame.size();
        }
        const FoundReply found = FindModbusReply(bytes, request);
        foreign = foreign || found.foreign;
        if (found.size > 0) {
            reply.assign(bytes.begin() + static_cast<std::ptrdiff_t>(found.offset),
                         bytes.begin() + static_cast<std::ptrdiff_t>(found.offset + found.kept));
            return code::Ok;
        }
        // Bytes that can start no reply are looked at once only: a stream of false
        // starts then costs each read its own bytes, not the whole pile again. A
        // leading part of our own echo is still waiting for its end, so it stays.
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(found.settled));
        if (bytes.size() > kKeepBytes)
            bytes.erase(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(
                                                         dxwire::kModbusMaxReplyData + 16));
    }
}

} // namespace dxdrv
