// A QLink-2 line: a serial port (COM port, USB converter) or a LAN converter in UDP.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "SerialLine.h"
#include "Session.h"
#include "UdpLine.h"

namespace dxdrv {

class QLinkSession : public Session {
  public:
    // A serial port: _SetConfig gives its speed (8N1) and the reply time-out.
    explicit QLinkSession(std::unique_ptr<SerialLine> line);
    // A LAN converter: the reply time-out is the one its parameter block gave; the
    // speed of _SetConfig belongs to the converter's own serial side and is only kept.
    QLinkSession(std::unique_ptr<UdpLine> line, std::chrono::milliseconds timeout);

    uint32_t Configure(const LineConfig& config) override;
    // On the LAN converter too: its socket stays open.
    uint32_t SetReplyTimeout(uint32_t ms) override;
    uint32_t Send(const uint32_t* request, uint32_t* response, uint32_t* d0,
                  uint32_t* status) override;

  private:
    std::unique_ptr<ByteLine> line_;
    SerialLine* serial_ = nullptr; // the same line, when it is a serial port
    std::optional<std::chrono::milliseconds> fixedTimeout_;
};

// A reply time-out a line takes: 1 ms to 65535 ms, the largest the LAN block can carry.
bool IsSupportedTimeout(uint32_t ms);

} // namespace dxdrv
