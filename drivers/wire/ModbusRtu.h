// Modbus RTU framing of our function 69 ("user-defined"), as the Modbus driver and the
// virtual module speak it.
//
// Request (14 bytes): address, 69, 0, 8, address, command, object, D0..D4, CRC lo, CRC hi.
// Reply: address, 69, n hi, n lo, address, command, status, D0, n data bytes (D1..D4,
//        so n = 4), request-CRC lo, request-CRC hi, CRC lo, CRC hi: 12 + n bytes,
//        complete as soon as n is known. The request's CRC, echoed, ties the reply
//        to the request it answers, so a late reply to another request is not taken.
// Exception reply (5 bytes): address, 69 | 0x80, exception code, CRC lo, CRC hi. It
//        carries no echo: it refuses, it gives no value that could be taken wrongly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace dxwire {

inline constexpr uint8_t kModbusFunction69 = 69;
inline constexpr uint8_t kModbusExceptionFlag = 0x80;
inline constexpr size_t kModbusReplyHeader = 8;      // bytes before the data
inline constexpr size_t kModbusRequestCheckSize = 2; // the echo, after the data
inline constexpr size_t kModbusExceptionSize = 5;
// An RTU frame holds at most 256 bytes: 8 + n + 2 (echo) + 2 (CRC).
inline constexpr size_t kModbusMaxReplyData = 244;
// Our function 69 replies carry exactly D1..D4 after the header: n is always 4. Any
// other n is a damaged reply, however good its CRC: it must never give a value.
inline constexpr size_t kModbusReplyData = 4;

// Appends the CRC, low byte first.
std::vector<uint8_t> WithCrc(std::vector<uint8_t> body);

// True when the last two bytes are the CRC of the others.
bool CrcHolds(const uint8_t* frame, size_t size);

// The total size a reply will have, once enough of its first bytes are in: nullopt
// while that is not yet known, 0 when the bytes cannot start a function 69 reply.
std::optional<size_t> ModbusReplySize(const uint8_t* bytes, size_t size);

// The silence that separates RTU frames: 3.5 character times, at least 1750 us above
// 19200 Bd as the Modbus serial line rules fix it. A character is 11 bits (start,
// 8 data, parity or a second stop bit, stop).
unsigned ModbusInterFrameMicros(unsigned baud);

} // namespace dxwire
