/*
 * Runs one QLink-2 exchange over a serial port or a LAN converter behind one ByteLine. Configure
 * checks speed and time-out, sets 8N1 only on a serial port and stores the settings. Send packs
 * the request words into a frame, runs QLinkExchange with the LAN converter's fixed time-out or
 * the configured one, and unpacks the reply into the program's words.
 */
#include "QLinkSession.h"

#include "DriverCodes.h"
#include "QLinkExchange.h"
#include "dx_driver_abi.h"

namespace dxdrv {

bool IsSupportedTimeout(uint32_t ms) {
    return ms >= 1 && ms <= 65'535;
}

// serial_ is taken from line before line_ is assigned: line_ is declared first, so moving it in
// the initializer list would leave line.get() null here.
QLinkSession::QLinkSession(std::unique_ptr<SerialLine> line) : serial_(line.get()) {
    line_ = std::move(line);
}

QLinkSession::QLinkSession(std::unique_ptr<UdpLine> line, std::chrono::milliseconds timeout)
    : line_(std::move(line)), fixedTimeout_(timeout) {
    config_.timeMs = static_cast<uint32_t>(timeout.count());
}

uint32_t QLinkSession::Configure(const LineConfig& config) {
    if (!IsSupportedSpeed(config.speed) || !IsSupportedTimeout(config.timeMs))
        return code::BadLineSettings;
    if (serial_)
        if (const uint32_t c = serial_->Configure({config.speed, Parity::None, false});
            c != code::Ok)
            return c;
    config_ = config;
    // A QLink line always runs without parity, whatever parity code the program passed.
    config_.parity = 0;
    return code::Ok;
}

uint32_t QLinkSession::SetReplyTimeout(uint32_t ms) {
    if (!IsSupportedTimeout(ms)) return code::BadLineSettings;
    config_.timeMs = ms;
    // Only a LAN line has a fixed time-out, and Send prefers it over config_.timeMs, so both must
    // change.
    if (fixedTimeout_) fixedTimeout_ = std::chrono::milliseconds(ms);
    return code::Ok;
}

uint32_t QLinkSession::Send(const uint32_t* request, uint32_t* response, uint32_t* d0,
                            uint32_t* status) {
    if (!request || !response || !d0 || !status) return code::BadArgument;
    for (unsigned i = 0; i < DX_QLINK_REQUEST_WORDS; ++i)
        if (request[i] > 0xFF) return *status = code::BadArgument;

    dxwire::QLinkFrame frame;
    frame.type = dxwire::kQLinkRequest;
    frame.address = static_cast<uint8_t>(request[0]);
    frame.command = static_cast<uint8_t>(request[1]);
    frame.objectOrStatus = static_cast<uint8_t>(request[2]);
    for (unsigned i = 0; i < 5; ++i)
        frame.data[i] = static_cast<uint8_t>(request[3 + i]);

    const auto timeout = fixedTimeout_.value_or(std::chrono::milliseconds(config_.timeMs));
    dxwire::QLinkFrame reply;
    const uint32_t c = QLinkExchange(*line_, frame, timeout, reply);
    *d0 = 0;
    if (c != code::Ok) return *status = c;
    *d0 = reply.data[0];
    for (unsigned i = 0; i < 4; ++i)
        response[i] = reply.data[1 + i];
    *status = reply.objectOrStatus; // the module's own status: 0 done, 1 to 9 refused
    return code::Ok;
}

} // namespace dxdrv
