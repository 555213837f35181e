#include "ReplyFrames.h"

#include "ModbusRtu.h"
#include "QLinkFrame.h"

namespace dxsim {

const std::vector<uint8_t> kNoiseBytes{0xA5, 0x52, 0x00, 0xFF, 0xA5, 0x13, 0x45, 0x00};

namespace {

// Another module's address: the next one up.
uint8_t OtherAddress(uint8_t address) {
    return static_cast<uint8_t>(address + 1);
}

} // namespace

std::vector<uint8_t> EncodeReply(const ScannedRequest& request, uint8_t address, const Reply& reply,
                                 Fault fault) {
    const uint8_t from = fault == Fault::WrongAddress ? OtherAddress(address) : address;
    std::vector<uint8_t> out;
    if (fault == Fault::Noise) out = kNoiseBytes;
    std::vector<uint8_t> frame;
    // Every reply echoes the request's CRC, so a driver can tell which request it
    // answers; a late reply keeps the echo of the request it was made for.
    const auto checkLow = static_cast<uint8_t>(request.check & 0xFF);
    const auto checkHigh = static_cast<uint8_t>(request.check >> 8);
    const uint8_t command = request.request.command;
    if (request.protocol == WireProtocol::QLink2) {
        frame = dxwire::EncodeQLink(dxwire::QLinkFrame{dxwire::kQLinkReply, from, command,
                                                       reply.status, reply.data, request.check});
    } else {
        constexpr uint8_t kDataBytes = 4; // D1..D4
        frame = dxwire::WithCrc({from, dxwire::kModbusFunction69, 0, kDataBytes, from, command,
                                 reply.status, reply.data[0], reply.data[1], reply.data[2],
                                 reply.data[3], reply.data[4], checkLow, checkHigh});
    }
    // The CRC's high byte is last in both formats; flipping its bits breaks it for sure.
    if (fault == Fault::BadCrc) frame.back() ^= 0xFF;
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

} // namespace dxsim
