// What the driver tests share: a private ports folder, the real driver libraries, a
// bound driver that is released at the end, and the frames a module would send.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ModuleTransaction.h"
#include "Peers.h"
#include "Rxxx738.h"
#include "TempDir.h"
#include "dx_driver_abi.h"

namespace drvtest {

// Kinds as the program numbers them.
inline constexpr unsigned kSerial = 0, kIsa = 1, kPci = 2, kUsb = 3, kLan = 4, kModbus = 5,
                          kPciU = 6;

class DriverTest : public ::testing::Test {
  protected:
    DriverTest() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        dxtest::UseRealDrivers();
    }
    dxtest::TempDir dir;
};

// A driver bound through the program's own BindDriver, released when it goes.
struct Bound {
    Bound(unsigned k, const dx::TParamBlock& block = {}) : kind(k) {
        code = dx::BindDriver(kind, handle, block);
    }
    Bound(unsigned k, uint32_t word0) : Bound(k, dx::TParamBlock{word0}) {}
    ~Bound() { dx::ReleaseDriver(kind, handle); }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;

    uint32_t Configure(uint32_t speed, uint32_t timeMs, uint32_t parity = 1) {
        return dx::SetDriverConfig(kind, handle, speed, timeMs, 2, parity);
    }
    // One transaction; how long it took.
    std::chrono::milliseconds Transact(dx::TTransaction& t) {
        dx::TWordBuffer response{};
        const auto start = Clock::now();
        dx::ModuleTransaction(kind, handle, t, response);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }

    unsigned kind;
    uint32_t handle = 0;
    uint32_t code = 0;
};

// The LAN converter's block for a peer on this machine: IPv4 127.0.0.1, the peer's UDP
// port and the time-out.
inline dx::TParamBlock LoopbackLanBlock(uint16_t port, uint32_t timeoutMs) {
    dx::TParamBlock block{};
    dx_lan_set_ip_text(block.data(), "127.0.0.1");
    block[DX_LAN_UDP_PORT] = port;
    block[DX_LAN_UDP_TIMEOUT] = timeoutMs;
    block[DX_LAN_IP_VERSION] = 4;
    return block;
}

// A kind's library loaded on its own, for calling its entry points directly: several
// lines of one library at once, which the program's single binding never opens.
class DirectDriver {
  public:
    explicit DirectDriver(unsigned kind);
    ~DirectDriver();
    DirectDriver(const DirectDriver&) = delete;
    DirectDriver& operator=(const DirectDriver&) = delete;

    bool Loaded() const { return library_ != nullptr; }
    // The entry point prefix + suffix, typed; nullptr when missing.
    template <typename Fn> Fn Entry(const char* suffix) const {
        return reinterpret_cast<Fn>(Find(suffix));
    }

  private:
    void* Find(const char* suffix) const;
    void* library_ = nullptr;
    std::string prefix_;
};

// The request the examples use: address 5 reads configuration register 63.
inline dx::TTransaction ReadRegister63() {
    return {5, 102, 0, 0, 63, 63, 0, 0, 0xEE};
}

// The CRC that ReadRegister63()'s request frame carries (6D 27 in QLink-2, B1 E2 in
// Modbus RTU, low byte first), worked out apart from this code: a reply to that request
// echoes it.
inline constexpr uint16_t kRegister63QLinkCrc = 0x276D;
inline constexpr uint16_t kRegister63ModbusCrc = 0xE2B1;

// A QLink-2 reply frame on the wire, echoing the CRC of the request it answers.
Bytes QLinkReply(uint8_t address, uint8_t command, uint8_t status, Bytes data5,
                 uint16_t requestCrc);
// A function 69 reply on the wire, with the echo of the request's CRC and its own CRC:
// n = data.size() data bytes after D0.
Bytes ModbusReply(uint8_t address, uint8_t command, uint8_t status, uint8_t d0, Bytes data,
                  uint16_t requestCrc);
Bytes WithCrc(Bytes body);
Bytes Join(std::initializer_list<Bytes> parts);
// The bytes cut into pieces of `size` with a pause before each but the first.
std::vector<Piece> InPieces(const Bytes& bytes, size_t size, std::chrono::milliseconds pause);

} // namespace drvtest
