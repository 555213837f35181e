// Which device a COM port number stands for. Windows numbers serial ports COM1,
// COM2, ...; Linux names them. Without root, a user can map any number to any device
// with a symbolic link named "COM<n>" in the ports folder; without a link, the numbers
// follow a fixed scheme:
//
//   COM1  to COM16   /dev/ttyS0   to /dev/ttyS15   (serial ports on the board)
//   COM17 to COM32   /dev/ttyUSB0 to /dev/ttyUSB15 (USB serial adapters)
//   COM33 to COM48   /dev/ttyACM0 to /dev/ttyACM15 (USB CDC adapters)
//
// The ports folder is $XDG_CONFIG_HOME/w_dx610/ports, or ~/.config/w_dx610/ports.
// The virtual module links its pseudo-terminal there, so the program finds it as a COM
// port like any other.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace dxports {

std::filesystem::path PortsFolder();

// The device of COM<n>; empty for a number the scheme does not cover and no link names.
std::filesystem::path DeviceForComPort(unsigned n);

// The device the fixed scheme gives COM<n>, link or no link; empty outside it.
std::filesystem::path SchemeDevice(unsigned n);

// The number the fixed scheme gives a device file (/dev/ttyUSB2 is 19); 0 for none.
unsigned SchemeNumber(const std::filesystem::path& device);

// The device a link of this name in the ports folder points at; empty without one.
std::filesystem::path LinkedDevice(const std::string& name);

// Makes COM<n> (or any other name) stand for the device, replacing an earlier link.
std::error_code LinkPort(const std::string& name, const std::filesystem::path& device);
std::error_code UnlinkPort(const std::string& name);

inline std::string ComPortName(unsigned n) {
    return "COM" + std::to_string(n);
}

} // namespace dxports
