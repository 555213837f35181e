// What kind of hardware stands behind a serial device, and how late it hands received
// bytes over: a USB serial adapter holds a short reply until its latency timer runs out
// (16 ms by default on the common chips), a board's UART or a pseudo-terminal does not.
// Read from sysfs; the root is a parameter so that tests can lay out a folder of their own.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace dxports {

enum class AdapterKind {
    Unknown,        // nothing in sysfs tells
    PseudoTerminal, // /dev/pts/N (the virtual module)
    NativeUart,     // a serial port of the board or a card (ttyS, ttyAMA, ...)
    UsbSerial,      // a USB adapter without a latency timer to read (cdc_acm, pl2303, ...)
    UsbLatencyTimer // a USB adapter with a latency timer (ftdi_sio)
};

struct Adapter {
    AdapterKind kind = AdapterKind::Unknown;
    std::chrono::milliseconds latencyTimer{0}; // UsbLatencyTimer only
    std::filesystem::path device;              // the device file looked at, links resolved
};

// The adapter behind a device file or a link to one (a COM link, /dev/serial/by-id/...).
Adapter AdapterOf(const std::filesystem::path& device,
                  const std::filesystem::path& sysRoot = "/sys");

// The latency timer in ms from the file's text ("16\n"); empty when it says no number
// from 0 to 255.
std::optional<std::chrono::milliseconds> LatencyTimerOf(const std::filesystem::path& file);

} // namespace dxports
