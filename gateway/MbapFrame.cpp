#include "MbapFrame.h"

namespace dx::gateway {
namespace {

// The PDU size (function code included) a request of the function code must have; 0 when
// any size will do (a code the gateway answers with exception 01 whatever follows).
size_t PduSizeOf(std::span<const uint8_t> pdu) {
    switch (pdu[0]) {
    case 0x01: // read coils, discrete inputs, holding and input registers
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05: // write one coil, one register: address and value
    case 0x06:
        return 5;
    case 0x0F: // write coils and registers: address, count, byte count, the bytes
    case 0x10:
        return pdu.size() >= 6 ? 6 + size_t{pdu[5]} : 6;
    case 0x2B: // encapsulated interface: MEI 14 reads the identification
        return pdu.size() >= 2 && pdu[1] == 0x0E ? 4 : 0;
    default:
        return 0;
    }
}

} // namespace

FrameCheck CheckFrame(std::span<const uint8_t> bytes) {
    using State = FrameCheck::State;
    // Each field is judged as soon as it has come, so that a stream of noise is closed at
    // once instead of being read up to a length it happens to hold.
    if (bytes.size() >= 4 && Word(&bytes[2]) != 0) return {State::NotModbus, 0};
    if (bytes.size() < 6) return {State::NeedMore, 0};
    const size_t length = Word(&bytes[4]);
    if (length < 2 || length > 254) return {State::NotModbus, 0};
    const size_t whole = 6 + length;
    if (bytes.size() < whole) return {State::NeedMore, 0};
    const std::span<const uint8_t> pdu = bytes.subspan(kMbapHeader, whole - kMbapHeader);
    if (const size_t need = PduSizeOf(pdu); need != 0 && need != pdu.size())
        return {State::NotModbus, 0};
    return {State::Whole, whole};
}

} // namespace dx::gateway
