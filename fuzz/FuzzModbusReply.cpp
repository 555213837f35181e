// The Modbus driver's reply finder on any bytes: what it reports as a reply lies inside
// the bytes, carries a good CRC, comes from the address the request asked, and (unless
// it is an exception) echoes the request's CRC; what goes on leaves the echo and the
// CRC out.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Crc16.h"
#include "ModbusExchange.h"
#include "ModbusRtu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // Request: address and command from the first two bytes.
    const std::vector<uint8_t> request{data[0], 69, 0, 8, data[0], data[1], 0, 0, 0, 0, 0, 0};
    const std::span<const uint8_t> bytes(data + 2, size - 2);
    const auto found = dxdrv::FindModbusReply(bytes, request);
    if (found.size == 0) return 0;
    if (found.offset + found.size > bytes.size()) std::abort();
    const uint8_t* reply = bytes.data() + found.offset;
    if (!dxwire::CrcHolds(reply, found.size)) std::abort();
    if (reply[0] != request[0]) std::abort();
    if (reply[1] == dxwire::kModbusFunction69) {
        const uint16_t crc = dxwire::Crc16(request.data(), request.size());
        const size_t echo = found.size - 4; // the echo, then the reply's own CRC
        if (reply[echo] != (crc & 0xFF) || reply[echo + 1] != (crc >> 8)) std::abort();
        if (reply[4] != request[4] || reply[5] != request[5]) std::abort();
        if (found.kept != echo) std::abort();
    } else if (found.kept != found.size - 2) {
        std::abort();
    }
    return 0;
}
