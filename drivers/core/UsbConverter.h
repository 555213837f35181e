// Where the USB converter is: it shows up as a USB serial device.
#pragma once

#include <filesystem>

namespace dxdrv {

// The name of the link in the ports folder that says which device is the converter.
inline constexpr char kUsbConverterLink[] = "USB-1738";

// The converter's device: the USB-1738 link in the ports folder if there is one, else
// the first device in `byId` (normally /dev/serial/by-id) whose name holds "1738",
// in name order; empty when neither finds one.
std::filesystem::path FindUsbConverter(const std::filesystem::path& byId = "/dev/serial/by-id");

} // namespace dxdrv
