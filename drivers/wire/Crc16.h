// CRC-16 as Modbus RTU defines it (polynomial 0xA001 reflected, start 0xFFFF). Both of
// our wire formats use it; on the wire its low byte comes first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dxwire {

uint16_t Crc16(const uint8_t* data, size_t size);

} // namespace dxwire
