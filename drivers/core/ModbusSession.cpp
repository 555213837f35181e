#include "ModbusSession.h"

#include <vector>

#include "DriverCodes.h"
#include "ModbusRtu.h"
#include "QLinkSession.h"

namespace dxdrv {
namespace {

constexpr uint32_t kParityNone = 0, kParityEven = 1, kParityOdd = 2;
// An RTU frame holds at most 256 bytes, two of them the CRC.
constexpr uint32_t kMaxRequestBytes = 254;
constexpr size_t kRawStatus = 6; // the module's status in a function 69 reply

SerialSettings SettingsOf(const LineConfig& c) {
    switch (c.parity) {
    case kParityEven:
        return {c.speed, Parity::Even, false};
    case kParityOdd:
        return {c.speed, Parity::Odd, false};
    default:
        return {c.speed, Parity::None, true}; // no parity: a second stop bit instead
    }
}

} // namespace

uint32_t CodeOfModbusException(uint8_t exception) {
    switch (exception) {
    case 1:
        return code::ModbusIllegalFunction;
    case 2:
        return code::ModbusIllegalAddress;
    case 3:
        return code::ModbusIllegalValue;
    case 4:
        return code::ModbusDeviceFailure;
    case 5: // acknowledge: busy with a long task
    case 6:
        return code::ModbusBusy;
    default:
        return code::ModbusOtherException;
    }
}

ModbusSession::ModbusSession(std::unique_ptr<SerialLine> line)
    : line_(std::move(line)), modbus_(*line_) {
    config_.parity = kParityEven;
}

uint32_t ModbusSession::Configure(const LineConfig& config) {
    if (!IsSupportedSpeed(config.speed) || !IsSupportedTimeout(config.timeMs) ||
        (config.parity != kParityNone && config.parity != kParityEven &&
         config.parity != kParityOdd))
        return code::BadLineSettings;
    if (const uint32_t c = line_->Configure(SettingsOf(config)); c != code::Ok) return c;
    modbus_.SetSpeed(config.speed);
    config_ = config;
    return code::Ok;
}

uint32_t ModbusSession::SendModbus(const uint32_t* request, uint32_t count, uint32_t* raw,
                                   uint32_t* status) {
    if (!request || !raw || !status) return code::BadArgument;
    if (count < 2 || count > kMaxRequestBytes || request[1] != dxwire::kModbusFunction69)
        return *status = code::BadArgument;
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (request[i] > 0xFF) return *status = code::BadArgument;
        bytes[i] = static_cast<uint8_t>(request[i]);
    }

    std::vector<uint8_t> reply;
    const uint32_t c = modbus_.Exchange(bytes, std::chrono::milliseconds(config_.timeMs), reply);
    if (c != code::Ok) return *status = c;
    return TakeModbusReply(reply, raw, status);
}

uint32_t TakeModbusReply(const std::vector<uint8_t>& reply, uint32_t* raw, uint32_t* status) {
    if (reply.size() < 3) return *status = code::TimeoutGarbled; // the exchange never gives one
    if (reply[1] & dxwire::kModbusExceptionFlag) return *status = CodeOfModbusException(reply[2]);
    // A reply whose CRC and echo hold but whose length is not ours (n = 0 or 2, say)
    // carries no D1..D4: passed on, it would read as a value the module never sent.
    const size_t n = size_t{reply[2]} * 256 + reply[3];
    if (n != dxwire::kModbusReplyData || reply.size() != dxwire::kModbusReplyHeader + n)
        return *status = code::BadReplyLength;
    // The reply goes over as it came, one byte per word, without the echo of the
    // request's CRC (checked already) and its own CRC: the program reads the length
    // from words 2 and 3 and the data from word 7 on.
    for (size_t i = 0; i < reply.size(); ++i)
        raw[i] = reply[i];
    *status = reply[kRawStatus];
    return code::Ok;
}

} // namespace dxdrv
