// The drivers' own status codes and their texts: one table, shared by all seven
// libraries. Codes 1 to 9 are the module's own statuses and 10 is the program's
// "no driver", so the drivers number theirs from 20 and keep below 100, where the
// program's own codes begin.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace dxdrv {

namespace code {
inline constexpr uint32_t Ok = 0;
// Calls and handles
inline constexpr uint32_t BadHandle = 20;       // no open line under this handle
inline constexpr uint32_t BadArgument = 21;     // a missing place or a word outside 0..255
inline constexpr uint32_t BadLineSettings = 22; // speed, time-out or parity not supported
inline constexpr uint32_t TooManyLines = 23;
// Serial ports
inline constexpr uint32_t PortNotMapped = 30;    // no device stands for that COM number
inline constexpr uint32_t PortMissing = 31;      // the device does not exist (now)
inline constexpr uint32_t PortBusy = 32;         // another program holds the port
inline constexpr uint32_t PortNoPermission = 33; // not in the dialout group
inline constexpr uint32_t PortNotSerial = 34;    // the device is no terminal
inline constexpr uint32_t PortSetupFailed = 35;  // the port refused the line settings
inline constexpr uint32_t PortOpenFailed = 36;   // any other reason
inline constexpr uint32_t LineWriteFailed = 37;
inline constexpr uint32_t LineReadFailed = 38;
inline constexpr uint32_t PortOwnerEnded = 39; // the COM link's virtual module has ended
// Replies
inline constexpr uint32_t Timeout = 40;        // nothing came back in time
inline constexpr uint32_t TimeoutGarbled = 41; // only damaged or foreign frames came back
inline constexpr uint32_t BadReplyLength = 42; // a checked reply without its four data bytes
inline constexpr uint32_t ReplyCutShort = 43;  // QLink-2: a reply began and stopped short
// Modbus exception replies, by exception code
inline constexpr uint32_t ModbusIllegalFunction = 45;
inline constexpr uint32_t ModbusIllegalAddress = 46;
inline constexpr uint32_t ModbusIllegalValue = 47;
inline constexpr uint32_t ModbusDeviceFailure = 48;
inline constexpr uint32_t ModbusBusy = 49;
inline constexpr uint32_t ModbusOtherException = 50;
// The LAN converter
inline constexpr uint32_t BadIpAddress = 55;
inline constexpr uint32_t BadUdpPort = 56;
inline constexpr uint32_t BadIpVersion = 57;
inline constexpr uint32_t UdpSocketFailed = 58;
inline constexpr uint32_t UdpUnreachable = 59;
// The USB converter
inline constexpr uint32_t UsbNotFound = 65;
// Cards
inline constexpr uint32_t IsaBadBase = 70;
inline constexpr uint32_t IsaNoPermission = 71;
inline constexpr uint32_t IsaNoBus = 72;
inline constexpr uint32_t IsaAddressTaken = 73;
inline constexpr uint32_t IsaCardNotFound = 74;
inline constexpr uint32_t PciCardNotFound = 75;
inline constexpr uint32_t CardNotSupported = 76;
inline constexpr uint32_t BadEuartIndex = 77;
} // namespace code

struct CodeText {
    uint32_t code;
    const char* text; // UTF-8; handed out in Windows-1250
};

// Every driver code with its text (not the module's statuses, which comm/ keeps).
std::span<const CodeText> DriverCodeTexts();

// The text of 0, of a driver code or of a module status; nullptr for any other code.
const char* TextOfCode(uint32_t code);

// A serial port that did not open, as its text names it.
struct PortFailure {
    unsigned comPort = 0;
    std::string name;         // the port's name when it has no COM number ("USB-1738")
    std::string device;       // the device file, e.g. /dev/ttyUSB0
    std::string holders;      // PortBusy: who holds it ("minicom (PID 812)"), when known
    bool thisProgram = false; // PortBusy: this program holds it itself (another line)
    std::string advice;       // PortNoPermission: what to do (see dxports::AccessAdvice)
};

// The text of a port code (30 to 34, 36, 39) that names the port and its device: the most
// that fits into 99 characters (the holders, then the folder of the device file, then
// the holders again and the device are left out until it fits); the table's text for
// any other code.
std::string PortFailureText(uint32_t code, const PortFailure& failure);

// From now on the text of this code is this one, until the next call (code 0: every
// code has its table text again). How the text of the last port that did not open
// reaches _Error, which gets only the code.
void SetFailureText(uint32_t code, std::string text);

// Writes the text of a code into a word buffer of at least 100 words, one
// Windows-1250 character per word from word 0, zero-terminated: the text SetFailureText
// gave the code, if any, or the table's. An unknown code gets
// a text saying so. Gives 0, or BadArgument for an unknown code or no buffer.
uint32_t WriteCodeText(uint32_t code, uint32_t* buffer);

} // namespace dxdrv
