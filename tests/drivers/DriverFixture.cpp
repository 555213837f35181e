/*
 * Builds the wire frames the driver tests play back to the drivers, and loads one driver library
 * on its own. QLinkReply and ModbusReply lay out a reply body and add the echoed request CRC;
 * WithCrc then appends the CRC of everything before it, so both frames end echo first, own CRC
 * last. DirectDriver keeps the kind's prefix and library handle, and Find joins prefix and suffix
 * into the symbol name it looks up. Join and InPieces only rearrange bytes already built.
 */
#include "DriverFixture.h"

#include "Crc16.h"
#include "InterfaceKinds.h"
#include "LibraryLoader.h"

namespace drvtest {
namespace {

// Low byte first: 0x276D goes out as 6D 27.
void AppendLowFirst(Bytes& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

} // namespace

// Laid out by hand, not by the drivers' own encoder, so that a test checks the format.
Bytes QLinkReply(uint8_t address, uint8_t command, uint8_t status, Bytes data5,
                 uint16_t requestCrc) {
    // Pads short data with zeros or cuts long data, so a QLink-2 reply is always 2 + 3 + 5 + 2 + 2
    // = 14 bytes.
    data5.resize(5);
    Bytes body{0xA5, 0x52, address, command, status};
    body.insert(body.end(), data5.begin(), data5.end());
    AppendLowFirst(body, requestCrc);
    return WithCrc(body);
}

DirectDriver::DirectDriver(unsigned kind) {
    const dx::KindInfo* info = dx::FindKind(kind);
    // An unknown kind leaves library_ null and prefix_ empty, so Loaded() reports false.
    if (!info) return;
    prefix_ = info->prefix;
    library_ = dx::LoadLibraryFile(dx::LibraryFileName(*info));
}

DirectDriver::~DirectDriver() {
    dx::UnloadLibrary(library_);
}

void* DirectDriver::Find(const char* suffix) const {
    return dx::FindSymbol(library_, prefix_ + suffix);
}

Bytes WithCrc(Bytes body) {
    // The CRC covers the whole body, including the echoed request CRC.
    AppendLowFirst(body, dxwire::Crc16(body.data(), body.size()));
    return body;
}

Bytes ModbusReply(uint8_t address, uint8_t command, uint8_t status, uint8_t d0, Bytes data,
                  uint16_t requestCrc) {
    // Function 69, then the data length in two bytes, high first: 3 data bytes give 00 03.
    Bytes body{address,
               69,
               static_cast<uint8_t>(data.size() >> 8),
               static_cast<uint8_t>(data.size()),
               address,
               command,
               status,
               d0};
    body.insert(body.end(), data.begin(), data.end());
    AppendLowFirst(body, requestCrc);
    return WithCrc(body);
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<Piece> InPieces(const Bytes& bytes, size_t size, std::chrono::milliseconds pause) {
    std::vector<Piece> out;
    // Ten bytes in pieces of 4 give 4, 4 and 2 bytes; only the first piece has no pause.
    for (size_t i = 0; i < bytes.size(); i += size)
        out.push_back({Bytes(bytes.begin() + i, bytes.begin() + std::min(bytes.size(), i + size)),
                       i == 0 ? std::chrono::milliseconds(0) : pause});
    return out;
}

} // namespace drvtest
