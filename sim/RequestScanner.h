// Finds requests in the bytes a serial line delivers, in either protocol: QLink-2
// frames (start byte, CRC) and Modbus RTU function 69 requests (14 bytes, CRC).
// Bytes that start no valid frame are dropped, so noise costs only what it hit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "VirtualModule.h"

namespace dxsim {

enum class WireProtocol : uint8_t { QLink2 = 0, ModbusRtu = 1 };

struct ScannedRequest {
    WireProtocol protocol = WireProtocol::QLink2;
    Request request;
    // The CRC the request frame carried (low byte first on the wire): every reply
    // echoes it, so that a driver can tell which request a reply answers.
    uint16_t check = 0;
};

class RequestScanner {
  public:
    void Feed(const uint8_t* bytes, size_t size);
    // The next whole request, if the bytes so far hold one.
    std::optional<ScannedRequest> Next();
    // Forgets a partial frame, as a receiver does after a silence.
    void Clear() {
        dropped_ += buffer_.size();
        buffer_.clear();
    }
    size_t Pending() const { return buffer_.size(); }
    // The bytes dropped so far because they formed no request.
    size_t Dropped() const { return dropped_; }

  private:
    void Drop(size_t count);

    std::vector<uint8_t> buffer_;
    size_t dropped_ = 0;
};

// A Modbus RTU function 69 request is 14 bytes: address, 69, 0, 8, address, command,
// object, D0..D4, CRC lo, CRC hi.
inline constexpr size_t kModbusRequestSize = 14;

} // namespace dxsim
