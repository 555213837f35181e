// The Modbus RTU driver's whole exchange, from the silence before the request to what
// it hands the program, on any bytes arriving in any pieces at any pace, on a line with
// a clock of its own: a reply handed over is a function 69 reply from the address
// asked, for the command sent, with exactly four data bytes, standing whole (with the
// echo of the request's CRC and its own CRC) in what came in; an exception gives its
// code; anything else 40, 41 or 42; and no read begins after the time-out.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "Crc16.h"
#include "DriverCodes.h"
#include "ModbusExchange.h"
#include "ModbusRtu.h"
#include "ModbusSession.h"
#include "VirtualLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The program's function 69 request: address, 69, 0, 8, address, command, object, D0..D4.
    const std::vector<uint8_t> request{data[0], 69, 0, 8, data[0], data[1], 0, 0, 0, 0, 0, 0};
    constexpr auto kTimeout = std::chrono::milliseconds(100);
    dxfuzz::VirtualLine line(std::span<const uint8_t>(data + 2, size - 2), kTimeout);
    dxdrv::ModbusLine modbus(line);
    std::vector<uint8_t> reply;
    const uint32_t exchanged = modbus.Exchange(request, kTimeout, reply);
    if (line.Now() > line.Deadline() + dxfuzz::VirtualLine::kReadCost) std::abort();
    if (exchanged != dxdrv::code::Ok) {
        if (exchanged != dxdrv::code::Timeout && exchanged != dxdrv::code::TimeoutGarbled)
            std::abort();
        return 0;
    }
    std::array<uint32_t, 1024> raw{};
    uint32_t status = 0xFFFF;
    const uint32_t code = dxdrv::TakeModbusReply(reply, raw.data(), &status);
    if (status != code && code != dxdrv::code::Ok) std::abort();
    if (reply[0] != request[0]) std::abort();
    if (reply[1] & dxwire::kModbusExceptionFlag) {
        if (code < dxdrv::code::ModbusIllegalFunction || code > dxdrv::code::ModbusOtherException)
            std::abort();
        return 0;
    }
    const size_t n = size_t{reply[2]} * 256 + reply[3];
    if (code == dxdrv::code::BadReplyLength) {
        if (n == dxwire::kModbusReplyData) std::abort();
        if (std::any_of(raw.begin(), raw.end(), [](uint32_t w) { return w != 0; })) std::abort();
        return 0;
    }
    if (code != dxdrv::code::Ok || n != dxwire::kModbusReplyData || status != reply[6] ||
        reply[4] != request[4] || reply[5] != request[5])
        std::abort();
    for (size_t i = 0; i < reply.size(); ++i)
        if (raw[i] != reply[i]) std::abort();
    // The whole frame, with the echo of the request's CRC and its own, came in.
    std::vector<uint8_t> frame = reply;
    const uint16_t check = dxwire::Crc16(request.data(), request.size());
    frame.push_back(static_cast<uint8_t>(check & 0xFF));
    frame.push_back(static_cast<uint8_t>(check >> 8));
    frame = dxwire::WithCrc(frame);
    const auto& payload = line.Payload();
    if (std::search(payload.begin(), payload.end(), frame.begin(), frame.end()) == payload.end())
        std::abort();
    return 0;
}
