/*
 * Builds and checks function 69 RTU frames: appends and verifies the CRC, sizes replies from their
 * first bytes, and times frame gaps.
 */
#include "ModbusRtu.h"

#include "Crc16.h"

namespace dxwire {

std::vector<uint8_t> WithCrc(std::vector<uint8_t> body) {
    const uint16_t crc = Crc16(body.data(), body.size());
    body.push_back(static_cast<uint8_t>(crc & 0xFF));
    body.push_back(static_cast<uint8_t>(crc >> 8));
    return body;
}

bool CrcHolds(const uint8_t* frame, size_t size) {
    // Fewer than three bytes leave nothing before the CRC, so they never pass.
    if (size < 3) return false;
    const uint16_t crc = Crc16(frame, size - 2);
    return frame[size - 2] == (crc & 0xFF) && frame[size - 1] == (crc >> 8);
}

std::optional<size_t> ModbusReplySize(const uint8_t* bytes, size_t size) {
    if (size < 2) return std::nullopt;
    if (bytes[1] == (kModbusFunction69 | kModbusExceptionFlag)) return kModbusExceptionSize;
    if (bytes[1] != kModbusFunction69) return 0;
    if (size < 4) return std::nullopt;
    const size_t n = size_t{bytes[2]} * 256 + bytes[3];
    if (n > kModbusMaxReplyData) return 0;
    // For example, n = 4 gives 8 + 4 + 2 + 2 = 16 bytes.
    return kModbusReplyHeader + n + kModbusRequestCheckSize + 2;
}

unsigned ModbusInterFrameMicros(unsigned baud) {
    if (baud == 0 || baud > 19200) return 1750;
    // At 9600 Bd, 38,500,000 / 9600 ≈ 4010.4, rounded up to 4011 us.
    return static_cast<unsigned>((3.5 * 11 * 1'000'000) / baud + 0.999);
}

} // namespace dxwire
