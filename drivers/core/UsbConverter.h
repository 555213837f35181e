// Where the USB converter is: it shows up as a USB serial device.
#pragma once

#include <filesystem>
#include <string_view>

namespace dxdrv {

// The name of the link in the ports folder that says which device is the converter.
inline constexpr char kUsbConverterLink[] = "USB-1738";

// The converter's product name, as its USB descriptor gives it and udev puts it into
// the device's name in /dev/serial/by-id.
inline constexpr char kUsbConverterProduct[] = "USB-1738";

// Whether a name in /dev/serial/by-id is the converter's own:
// "usb-<maker>_USB-1738_<serial>-if<NN>" with "-port<N>" or not, where the serial
// number is letters and digits. Another device whose name merely holds "1738" (in its
// serial number, say) is not the converter.
bool IsUsbConverterName(std::string_view name);

// The converter's device: the USB-1738 link in the ports folder if there is one, else
// the first device in `byId` (normally /dev/serial/by-id) whose name is the converter's
// own, in name order; empty when neither finds one.
std::filesystem::path FindUsbConverter(const std::filesystem::path& byId = "/dev/serial/by-id");

} // namespace dxdrv
