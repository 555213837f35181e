// Where one Modbus TCP request ends in the bytes a client sent, and whether they are a
// Modbus TCP request at all: the header (MBAP) gives the protocol and the length of what
// follows, and the function code gives the size its request must have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dx::gateway {

inline constexpr size_t kMbapHeader = 7;   // transaction, protocol, length, unit
inline constexpr size_t kMaxAdu = 6 + 254; // the header's length counts the unit and the PDU

// A 16-bit field as Modbus TCP carries it: high byte first.
inline uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

struct FrameCheck {
    enum class State {
        NeedMore,  // a request begun, not yet whole
        Whole,     // the first `size` bytes are one request
        NotModbus, // not Modbus TCP: the connection is closed, nothing answered
    };
    State state = State::NeedMore;
    size_t size = 0;
};

// Looks at the bytes from the start of a request: a protocol identifier other than 0, a
// length field outside 2..254, or a request whose length disagrees with what its function
// code needs (a read of 4 bytes, a multiple write of 5 + its byte count, ...) is not
// Modbus TCP. Function codes the gateway does not serve are whole at the header's length.
FrameCheck CheckFrame(std::span<const uint8_t> bytes);

} // namespace dx::gateway
