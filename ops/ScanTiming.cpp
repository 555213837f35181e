#include "ScanTiming.h"

#include <algorithm>

#include "AdapterKind.h"
#include "ComPortMap.h"
#include "InterfaceKind.h"
#include "Link.h"
#include "ModbusRtu.h"
#include "QLinkFrame.h"

namespace dx::ops {
namespace {

using std::chrono::microseconds;

// A character on the wire: start bit, 8 data bits, parity or a second stop bit, stop.
constexpr uint64_t kBitsPerChar = 11;
// Function 69 on the wire: the request is 4 header bytes, the 8-byte frame and the CRC;
// the reply is its 8 header bytes, D1..D4, the echo of the request's CRC and its own CRC.
constexpr uint64_t kModbusRequestChars = 4 + 8 + 2;
constexpr uint64_t kModbusReplyChars =
    dxwire::kModbusReplyHeader + 4 + dxwire::kModbusRequestCheckSize + 2;

microseconds CharsAt(uint64_t chars, uint32_t speed) {
    // Rounded up: a wait must never end a microsecond before the last bit.
    return microseconds((chars * kBitsPerChar * 1'000'000 + speed - 1) / speed);
}

} // namespace

WaitMargin UsbAdapterMargin(std::chrono::milliseconds latencyTimer) {
    return {latencyTimer + kUsbMarginBeyondTimer, 0, 2};
}

WaitMargin MarginOfLine(const ConnectionSpec& spec, const std::filesystem::path& sysRoot) {
    if (spec.kind != ikSerial && spec.kind != ikSerialModbus) return kUnknownAdapterMargin;
    const std::filesystem::path device = dxports::DeviceForComPort(spec.comPort);
    if (device.empty()) return kUnknownAdapterMargin;
    const dxports::Adapter adapter = dxports::AdapterOf(device, sysRoot);
    switch (adapter.kind) {
    case dxports::AdapterKind::PseudoTerminal:
        return kPseudoTerminalMargin;
    case dxports::AdapterKind::NativeUart:
        return kNativeUartMargin;
    case dxports::AdapterKind::UsbLatencyTimer:
        return UsbAdapterMargin(adapter.latencyTimer);
    case dxports::AdapterKind::UsbSerial:
    case dxports::AdapterKind::Unknown:
        break;
    }
    return kUnknownAdapterMargin;
}

ScanWaitParts ScanWaitOf(bool modbus, uint32_t speed, const WaitMargin& margin) {
    if (speed == 0) speed = 9600;
    ScanWaitParts p;
    p.request = CharsAt(modbus ? kModbusRequestChars : dxwire::kQLinkRequestSize, speed);
    p.reply = CharsAt(modbus ? kModbusReplyChars : dxwire::kQLinkReplySize, speed);
    // The driver keeps the silence before its request, the module before its reply.
    if (modbus) p.silences = 2 * microseconds(dxwire::ModbusInterFrameMicros(speed));
    p.moduleDelay = kModuleReplyDelay;
    const microseconds line = p.request + p.reply + p.silences + p.moduleDelay;
    p.margin = margin.fixed + CharsAt(margin.chars, speed) + line * margin.percent / 100;
    p.total = std::chrono::ceil<std::chrono::milliseconds>(line + p.margin);
    return p;
}

std::chrono::milliseconds ChosenScanWait(bool modbus, uint32_t speed,
                                         std::chrono::milliseconds userWait,
                                         const WaitMargin& margin) {
    return std::min(std::max(ScanWaitOf(modbus, speed, margin).total, userWait), kMaxScanWait);
}

} // namespace dx::ops
