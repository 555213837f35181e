// A serial port (a real UART, a USB adapter or a pseudo-terminal) as a byte line:
// opened exclusively for this process, raw, non-blocking, read with poll().
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <termios.h>

#include "ByteLine.h"

namespace dxdrv {

enum class Parity { None, Even, Odd };

struct SerialSettings {
    uint32_t speed = 9600;
    Parity parity = Parity::None;
    bool twoStopBits = false;
};

class SerialLine : public ByteLine {
  public:
    // Opens a line afresh: the same device, found anew (a COM link may lead elsewhere
    // once the adapter or the virtual module is back). Gives 0 and the line, or a code.
    using Reopen = std::function<uint32_t(std::unique_ptr<SerialLine>& line)>;

    // Opens and locks the device and sets it raw at 9600 Bd, 8N1. Gives 0 and the
    // line, or the driver code that tells the user why not (missing, busy, no
    // permission, not a serial port). The settings the port had are kept and given
    // back when the line closes: the terminal is left as it was found.
    static uint32_t Open(const std::filesystem::path& device, std::unique_ptr<SerialLine>& line);

    ~SerialLine() override;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // 0, BadLineSettings for a speed the port cannot take, or PortSetupFailed.
    uint32_t Configure(const SerialSettings& settings);

    // After a device error (the adapter unplugged, the other end of a pseudo-terminal
    // gone, an I/O error) the port is closed, and the next read or write opens it again
    // the way given here (without one: the same device file) with the settings it had.
    // While that fails, reads and writes give the code of the failed open (the port is
    // missing, say), which tells the user what to do.
    void SetReopen(Reopen reopen) { reopen_ = std::move(reopen); }
    // False from a device error until the port is open again.
    bool IsOpen() const { return fd_ >= 0; }

    uint32_t Write(std::span<const uint8_t> bytes, const Deadline& deadline) override;
    ReadResult Read(std::span<uint8_t> into, const Deadline& deadline) override;
    void DiscardInput() override;

  private:
    explicit SerialLine(int fd) : fd_(fd) {}
    void Close();
    void Lose();        // a device error: close, to open again on the next use
    uint32_t Recover(); // open again when lost; 0 when open
    int fd_;
    std::filesystem::path device_;
    Reopen reopen_;
    SerialSettings settings_{};
    bool restore_ = false;
    // Whether this open set the port's exclusive flag (TIOCEXCL): only then does its
    // close clear it. A port whose lock we did not get belongs to its holder, flag and all.
    bool exclusive_ = false;
    termios found_{}; // the port's settings before we set it up
};

// True when the speed is one a serial port can be set to.
bool IsSupportedSpeed(uint32_t speed);

} // namespace dxdrv
