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

// The reply to a request as `address` sends it, in the protocol the request came in:
// QLink-2: the 12-byte reply frame; Modbus RTU: address, 69, 0, 4, address, command,
// status, D0, D1..D4, CRC. Faults that change bytes (BadCrc, Noise, WrongAddress) are
// applied; NoReply and LateReply are the sender's business and leave the bytes alone.
std::vector<uint8_t> EncodeReply(WireProtocol protocol, uint8_t address, const Request& request,
                                 const Reply& reply, Fault fault);

} // namespace dxsim
