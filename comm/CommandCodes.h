// The commands and objects of the module protocol, and the register groups the
// configuration dialogs and the virtual module share.
#pragma once

#include <array>
#include <cstdint>

namespace dx {

namespace cmd {
inline constexpr uint8_t ReadObject = 0;
inline constexpr uint8_t WriteObject = 1;
inline constexpr uint8_t ReadStatusRegister = 100;
inline constexpr uint8_t ClearStatusRegister = 101;
inline constexpr uint8_t ReadRegister = 102;
inline constexpr uint8_t WriteRegister = 103;
inline constexpr uint8_t Identify = 200;
} // namespace cmd

namespace obj {
inline constexpr uint8_t IoLines = 64;     // read: inputs in D1; write: outputs from D1
inline constexpr uint8_t Counter0 = 80;    // 80 to 83: CNT0 to CNT3
inline constexpr uint8_t CounterRun = 112; // run states, bit n = CNTn
inline constexpr uint8_t CounterClear = 113;
inline constexpr uint8_t Restart = 255;
inline constexpr uint8_t IdentName1 = 0;   // with Identify: name characters 1 to 4
inline constexpr uint8_t IdentName2 = 1;   // name characters 5 to 8
inline constexpr uint8_t IdentVersion = 2; // the four characters of the firmware version
} // namespace obj

// What every model has: four inputs, four outputs, four counters, a 32-bit status register.
inline constexpr unsigned kInputCount = 4;   // DIN0 to DIN3
inline constexpr unsigned kOutputCount = 4;  // DOUT0 to DOUT3
inline constexpr unsigned kCounterCount = 4; // CNT0 to CNT3
inline constexpr unsigned kStatusBits = 32;

// The restart code a module expects with WriteObject / Restart, D1 (low) to D4 (high).
inline constexpr uint32_t kRestartCode = 0x52455354;

// Configuration registers, in the order the dialogs read and write them.
namespace reg {
inline constexpr uint8_t Address = 63;
inline constexpr uint8_t SpeedCode = 62;
inline constexpr uint8_t Parity = 60;
inline constexpr uint8_t Protocol = 59;
inline constexpr uint8_t ValidityPeriod = 52;
inline constexpr std::array<uint8_t, 4> kCommunication{Address, SpeedCode, Parity, Protocol};
inline constexpr std::array<uint8_t, 4> kDinNegation{33, 36, 39, 42};
inline constexpr std::array<uint8_t, 4> kDoutInitialState{32, 35, 38, 41};
inline constexpr std::array<uint8_t, 4> kDoutNegation{34, 37, 40, 43};
inline constexpr std::array<uint8_t, 9> kDoutSettings{
    32, 35, 38, 41, 34, 37, 40, 43, ValidityPeriod};
} // namespace reg

// Firmware 3.00 (the firmware number 300) and later speak Modbus RTU as well as QLink-2.
inline constexpr uint16_t kModbusFirmware = 300;

// The request's function code for Modbus RTU, from the user-defined range.
inline constexpr uint8_t kModbusFunction = 69;

} // namespace dx
