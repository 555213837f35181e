#include "Session.h"

#include "DriverCodes.h"

namespace dxdrv {

// A line answers only the exchange of its own protocol.
uint32_t Session::Send(const uint32_t*, uint32_t*, uint32_t*, uint32_t*) {
    return code::BadArgument;
}

uint32_t Session::SetReplyTimeout(uint32_t ms) {
    if (ms < 1 || ms > 65'535) return code::BadLineSettings;
    config_.timeMs = ms;
    return code::Ok;
}

uint32_t Session::SendModbus(const uint32_t*, uint32_t, uint32_t*, uint32_t*) {
    return code::BadArgument;
}

} // namespace dxdrv
