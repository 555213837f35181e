/*
 * Bitwise reflected CRC-16, with no lookup table and eight shift steps per byte.
 */
#include "Crc16.h"

namespace dxwire {

uint16_t Crc16(const uint8_t* data, size_t size) {
    // Empty input returns 0xFFFF unchanged.
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

} // namespace dxwire
