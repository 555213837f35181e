// The bytes of a module's reply on the wire, with a fault applied where one is due.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "RequestScanner.h"
#include "VirtualModule.h"

namespace dxsim {

// The stray bytes the Noise fault puts before a reply: start bytes and a partial
// frame among them, so that a receiver has to resynchronise, not just skip.
extern const std::vector<uint8_t> kNoiseBytes;

// The reply to a request as `address` sends it, in the protocol the request came in,
// echoing the request's CRC: QLink-2: the 14-byte reply frame; Modbus RTU: address,
// 69, 0, 4, address, command, status, D0, D1..D4, request CRC, CRC. Faults that change
// bytes (BadCrc: the reply's own CRC, Noise, WrongAddress) are applied; NoReply and
// LateReply are the sender's business and leave the bytes alone.
std::vector<uint8_t> EncodeReply(const ScannedRequest& request, uint8_t address, const Reply& reply,
                                 Fault fault);

// Bytes that leave some time after the moment the reply is due; over UDP, each piece
// is a datagram of its own.
struct TimedBytes {
    std::chrono::microseconds after{0};
    std::vector<uint8_t> bytes;
};

// The reply as it leaves, piece by piece: one piece for most faults; for the faults of
// a line that does not fall silent (Flood, Trickle, FalseStarts) a stream of pieces that
// lasts `streamFor`; the reply twice for DoubleReply; nothing for NoReply.
std::vector<TimedBytes> ReplyPieces(const ScannedRequest& request, uint8_t address,
                                    const Reply& reply, Fault fault,
                                    std::chrono::milliseconds streamFor);

} // namespace dxsim
