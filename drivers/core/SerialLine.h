// A serial port (a real UART, a USB adapter or a pseudo-terminal) as a byte line:
// opened exclusively for this process, raw, non-blocking, read with poll().
#pragma once

#include <filesystem>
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

    uint32_t Write(std::span<const uint8_t> bytes, const Deadline& deadline) override;
    ReadResult Read(std::span<uint8_t> into, const Deadline& deadline) override;
    void DiscardInput() override;

  private:
    explicit SerialLine(int fd) : fd_(fd) {}
    int fd_;
    bool restore_ = false;
    termios found_{}; // the port's settings before we set it up
};

// True when the speed is one a serial port can be set to.
bool IsSupportedSpeed(uint32_t speed);

} // namespace dxdrv
