// The bytes of a module's reply on the wire, with a fault applied where one is due.
#pragma once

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

} // namespace dxsim
