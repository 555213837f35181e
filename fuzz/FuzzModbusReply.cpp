// The Modbus driver's reply finder on any bytes: what it reports as a reply lies inside
// the bytes, carries a good CRC, and comes from the address the request asked.
#include <cstdint>
#include <cstdlib>
#include <vector>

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
    return 0;
}
