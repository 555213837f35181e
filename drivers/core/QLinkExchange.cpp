#include "QLinkExchange.h"

#include <array>

#include "DriverCodes.h"

namespace dxdrv {

uint32_t QLinkExchange(ByteLine& line, const dxwire::QLinkFrame& request,
                       std::chrono::milliseconds timeout, dxwire::QLinkFrame& reply) {
    const Deadline deadline(line.Now() + timeout);
    line.DiscardInput();
    const auto frame = dxwire::EncodeQLink(request);
    // A reply must echo this request's CRC: a late reply to an earlier, different
    // request carries another one and is skipped like foreign data.
    const uint16_t check = dxwire::QLinkRequestCheck(request);
    if (const uint32_t c = line.Write(frame, deadline); c != code::Ok) return c;

    dxwire::QLinkDeframer deframer;
    // Bytes heard that were not our own echo: on a time-out they tell "damaged or
    // foreign data" from "silence".
    size_t heard = 0;
    std::array<uint8_t, 512> chunk{};
    // Out of time: a reply to this request that began and stopped short, the only bytes
    // heard, is incomplete; other bytes are damaged or foreign (a stream of false starts
    // ends in one too), and nothing at all is silence. Stopped means the line stayed
    // quiet for half the time-out after it: a reply still coming in when the time runs
    // out (a short wait, a slow line) is late, not short.
    Clock::time_point lastByte = line.Now();
    const auto timedOut = [&] {
        const std::vector<uint8_t>& left = deframer.PendingBytes();
        if (line.Now() - lastByte >= timeout / 2 && left.size() == heard && heard >= 4 &&
            heard < dxwire::kQLinkReplySize && left[0] == dxwire::kQLinkStart &&
            left[1] == dxwire::kQLinkReply && left[2] == request.address &&
            left[3] == request.command)
            return code::ReplyCutShort;
        return heard > 0 ? code::TimeoutGarbled : code::Timeout;
    };
    while (true) {
        // The deadline is checked before every read, not only when a read brings
        // nothing: a line that never falls silent (a flood, a stream of false starts,
        // an endless echo) always has bytes to read, and must not hold us past it.
        if (deadline.PassedAt(line.Now())) return timedOut();
        const ReadResult r = line.Read(chunk, deadline);
        if (r.code != code::Ok) return r.code;
        if (r.bytes == 0) return timedOut();
        heard += r.bytes;
        lastByte = line.Now();
        deframer.Feed(chunk.data(), r.bytes);
        while (const auto got = deframer.Next()) {
            if (got->type == dxwire::kQLinkReply && got->address == request.address &&
                got->command == request.command && got->requestCheck == check) {
                reply = *got;
                return code::Ok;
            }
            // A line that echoes what we send (some RS-485 adapters do) hands our own
            // request back: that is no sign of a damaged reply.
            if (got->type == dxwire::kQLinkRequest && dxwire::EncodeQLink(*got) == frame)
                heard -= dxwire::kQLinkRequestSize;
        }
    }
}

} // namespace dxdrv
