#include "ReplyFrames.h"

#include <algorithm>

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
    } else if (fault == Fault::ShortReply) {
        // A reply without its data: n = 0 or 2 (by the request's CRC), CRC and echo good.
        const uint8_t n = request.check & 1 ? 2 : 0;
        std::vector<uint8_t> body{
            from, dxwire::kModbusFunction69, 0, n, from, command, reply.status, reply.data[0]};
        body.insert(body.end(), reply.data.begin() + 1, reply.data.begin() + 1 + n);
        body.push_back(checkLow);
        body.push_back(checkHigh);
        frame = dxwire::WithCrc(body);
    } else {
        frame = dxwire::WithCrc({from, dxwire::kModbusFunction69, 0,
                                 static_cast<uint8_t>(dxwire::kModbusReplyData), from, command,
                                 reply.status, reply.data[0], reply.data[1], reply.data[2],
                                 reply.data[3], reply.data[4], checkLow, checkHigh});
    }
    // QLink-2 frames have one length: a short one is cut, header and a few data bytes.
    constexpr size_t kShortQLink = 8;
    if (fault == Fault::ShortReply && request.protocol == WireProtocol::QLink2)
        frame.resize(kShortQLink);
    // The CRC's high byte is last in both formats; flipping its bits breaks it for sure.
    if (fault == Fault::BadCrc) frame.back() ^= 0xFF;
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

std::vector<TimedBytes> ReplyPieces(const ScannedRequest& request, uint8_t address,
                                    const Reply& reply, Fault fault,
                                    std::chrono::milliseconds streamFor) {
    using std::chrono::microseconds, std::chrono::milliseconds;
    if (fault == Fault::NoReply) return {};
    // The start of a long reply from the module asked, never completed: a QLink-2 reply
    // header, or a function 69 reply that claims 244 data bytes.
    const std::vector<uint8_t> falseStart =
        request.protocol == WireProtocol::QLink2
            ? std::vector<uint8_t>{dxwire::kQLinkStart, dxwire::kQLinkReply, address,
                                   request.request.command}
            : std::vector<uint8_t>{address, dxwire::kModbusFunction69, 0, 0xF4};
    std::vector<TimedBytes> pieces;
    const auto stream = [&](milliseconds every, const std::vector<uint8_t>& bytes) {
        for (microseconds at{0}; at < streamFor; at += every)
            pieces.push_back({at, bytes});
    };
    switch (fault) {
    case Fault::Flood: {
        constexpr int kCopies = 16; // 64 bytes a millisecond: more than a line can carry
        std::vector<uint8_t> flood;
        for (int i = 0; i < kCopies; ++i)
            flood.insert(flood.end(), falseStart.begin(), falseStart.end());
        stream(milliseconds(1), flood);
        break;
    }
    case Fault::Trickle:
        stream(milliseconds(20), {falseStart[0]});
        break;
    case Fault::FalseStarts: {
        constexpr milliseconds kEvery{2};
        stream(kEvery, falseStart);
        constexpr int kReplyAfter = 4;
        const auto replyAt = kEvery * kReplyAfter + microseconds(500);
        pieces.push_back({replyAt, EncodeReply(request, address, reply, Fault::None)});
        std::stable_sort(
            pieces.begin(), pieces.end(),
            [](const TimedBytes& a, const TimedBytes& b) { return a.after < b.after; });
        break;
    }
    case Fault::DoubleReply: {
        const auto bytes = EncodeReply(request, address, reply, Fault::None);
        pieces = {{microseconds(0), bytes}, {microseconds(0), bytes}};
        break;
    }
    default:
        pieces.push_back({microseconds(0), EncodeReply(request, address, reply, fault)});
    }
    return pieces;
}

} // namespace dxsim
