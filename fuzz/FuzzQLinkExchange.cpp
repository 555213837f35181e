// The drivers' whole QLink-2 exchange (serial and UDP share it) on any bytes arriving
// in any pieces at any pace, on a line with a clock of its own: a reply it accepts
// comes from the module asked, answers the command sent, and stands whole in what came
// in; a reply cut short (43) is the beginning of a reply to this request that stands in
// what came in; otherwise the code is 40 or 41; and no read begins after the time-out, whatever
// the line delivers (a flood, a trickle, false starts).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "DriverCodes.h"
#include "QLinkExchange.h"
#include "VirtualLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    dxwire::QLinkFrame request;
    request.address = data[0];
    request.command = data[1];
    constexpr auto kTimeout = std::chrono::milliseconds(100);
    dxfuzz::VirtualLine line(std::span<const uint8_t>(data + 2, size - 2), kTimeout);
    dxwire::QLinkFrame reply;
    const uint32_t code = dxdrv::QLinkExchange(line, request, kTimeout, reply);
    // Over by the time-out, give or take the handling of the read that crossed it.
    if (line.Now() > line.Deadline() + dxfuzz::VirtualLine::kReadCost) std::abort();
    const auto& payload = line.Payload();
    if (code == dxdrv::code::ReplyCutShort) {
        const uint8_t begun[] = {dxwire::kQLinkStart, dxwire::kQLinkReply, request.address,
                                 request.command};
        if (std::search(payload.begin(), payload.end(), std::begin(begun), std::end(begun)) ==
            payload.end())
            std::abort();
        return 0;
    }
    if (code != dxdrv::code::Ok) {
        if (code != dxdrv::code::Timeout && code != dxdrv::code::TimeoutGarbled) std::abort();
        return 0;
    }
    if (reply.type != dxwire::kQLinkReply || reply.address != request.address ||
        reply.command != request.command ||
        reply.requestCheck != dxwire::QLinkRequestCheck(request))
        std::abort();
    const auto encoded = dxwire::EncodeQLink(reply);
    if (std::search(payload.begin(), payload.end(), encoded.begin(), encoded.end()) ==
        payload.end())
        std::abort();
    return 0;
}
