// One QLink-2 request and its reply over any byte line.
#pragma once

#include <chrono>

#include "ByteLine.h"
#include "QLinkFrame.h"

namespace dxdrv {

// Drops stale input, sends the request and waits for the reply: a reply frame from
// the module addressed, for the command sent, echoing the CRC of this very request.
// Anything else (noise, a bad CRC, another module, a reply to another request, the
// echo of our own request) is skipped. Gives 0 and the reply, Timeout when
// nothing came back in time, ReplyCutShort when a reply to this request began and
// stopped before its end, TimeoutGarbled when only skipped bytes came, or the
// line's own failure code. Never runs past the time-out by more than a poll's wake-up
// and the handling of one read, whatever the line delivers.
uint32_t QLinkExchange(ByteLine& line, const dxwire::QLinkFrame& request,
                       std::chrono::milliseconds timeout, dxwire::QLinkFrame& reply);

} // namespace dxdrv
