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

std::vector<uint8_t> EncodeReply(WireProtocol protocol, uint8_t address, const Request& request,
                                 const Reply& reply, Fault fault) {
    const uint8_t from = fault == Fault::WrongAddress ? OtherAddress(address) : address;
    std::vector<uint8_t> out;
    if (fault == Fault::Noise) out = kNoiseBytes;
    std::vector<uint8_t> frame;
    if (protocol == WireProtocol::QLink2) {
        const auto bytes = dxwire::EncodeQLink(dxwire::QLinkFrame{
            dxwire::kQLinkReply, from, request.command, reply.status, reply.data});
        frame.assign(bytes.begin(), bytes.end());
    } else {
        constexpr uint8_t kDataBytes = 4; // D1..D4
        frame = dxwire::WithCrc({from, dxwire::kModbusFunction69, 0, kDataBytes, from,
                                 request.command, reply.status, reply.data[0], reply.data[1],
                                 reply.data[2], reply.data[3], reply.data[4]});
    }
    // The CRC's high byte is last in both formats; flipping its bits breaks it for sure.
    if (fault == Fault::BadCrc) frame.back() ^= 0xFF;
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

} // namespace dxsim
