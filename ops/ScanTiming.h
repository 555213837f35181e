// How long a scan waits at an address that does not answer, from the line's own timing
// rather than the dialogs' fixed 500 ms: a full scan is mostly silent addresses, and each
// costs one such wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace dx::ops {

// What the wait is made of, for the documentation and the dialog's hint.
struct ScanWaitParts {
    std::chrono::microseconds request{0};  // the request's characters on the wire
    std::chrono::microseconds reply{0};    // the reply's characters on the wire
    std::chrono::microseconds silences{0}; // Modbus RTU: 3.5 characters before each frame
    std::chrono::microseconds moduleDelay{0};
    std::chrono::microseconds margin{0};
    std::chrono::milliseconds total{0}; // the sum, rounded up to whole ms
};

// How long a module may take from the end of a request to the start of its reply. The
// virtual module is run with this delay when the scan is measured.
inline constexpr std::chrono::microseconds kModuleReplyDelay{5'000};

// The margin on top of the line's own time, by what stands between the driver and the
// wire: a fixed part (the adapter's hand-over and the scheduler), a number of characters
// at the line's speed (a UART's receive FIFO passes the last bytes on only after about
// four quiet characters) and a share of the line time (clocks that differ a little).
struct WaitMargin {
    std::chrono::microseconds fixed{0};
    unsigned chars = 0;
    unsigned percent = 0;
    friend bool operator==(const WaitMargin&, const WaitMargin&) = default;
};

// When nothing tells what the adapter is (a USB adapter without a latency timer to read,
// the LAN converter, the cards): room for a USB adapter's 16 ms bursts and the scheduler.
inline constexpr std::chrono::microseconds kWaitMarginFixed{20'000};
inline constexpr unsigned kWaitMarginPercent = 10;
inline constexpr WaitMargin kUnknownAdapterMargin{kWaitMarginFixed, 0, kWaitMarginPercent};
// A pseudo-terminal passes bytes on at once: only the scheduler's share.
inline constexpr WaitMargin kPseudoTerminalMargin{std::chrono::microseconds(1'000), 0, 0};
// A board's UART: its receive FIFO's time-out, the scheduler, crystals within 2 %.
inline constexpr WaitMargin kNativeUartMargin{std::chrono::microseconds(2'000), 4, 2};
// A USB adapter with a latency timer: the timer (added by UsbAdapterMargin), a USB frame
// each way and the scheduler, clocks within 2 %.
inline constexpr std::chrono::microseconds kUsbMarginBeyondTimer{2'000};
WaitMargin UsbAdapterMargin(std::chrono::milliseconds latencyTimer);

// The margin for the line a connection opens: for a serial kind, by the adapter behind
// its COM port as sysfs (under sysRoot) tells; for the other kinds the unknown one.
struct ConnectionSpec;
WaitMargin MarginOfLine(const ConnectionSpec& spec, const std::filesystem::path& sysRoot = "/sys");

// The wait for one identification request at this speed in Bd (a speed of 0 counts as
// 9600), for QLink-2 or for Modbus RTU, with the adapter's margin.
ScanWaitParts ScanWaitOf(bool modbus, uint32_t speed,
                         const WaitMargin& margin = kUnknownAdapterMargin);

// The wait used: the line's own wait, or the user's when that is longer. A wait below
// the line's own time could not hear a module that is there, so it is never taken.
std::chrono::milliseconds ChosenScanWait(bool modbus, uint32_t speed,
                                         std::chrono::milliseconds userWait,
                                         const WaitMargin& margin = kUnknownAdapterMargin);

// The longest wait the drivers take (their time word is 16 bits of ms).
inline constexpr std::chrono::milliseconds kMaxScanWait{65'535};

} // namespace dx::ops
