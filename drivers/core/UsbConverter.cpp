#include "UsbConverter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ComPortMap.h"

namespace dxdrv {

std::filesystem::path FindUsbConverter(const std::filesystem::path& byId) {
    if (auto linked = dxports::LinkedDevice(kUsbConverterLink); !linked.empty()) return linked;
    // udev names USB serial devices after their maker, product and serial number
    // ("usb-<maker>_USB-1738_<serial>-if00-port0"); the product name holds 1738.
    std::vector<std::filesystem::path> matches;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(byId, ec)) {
        std::string name = entry.path().filename().string();
        if (name.find("1738") != std::string::npos) matches.push_back(entry.path());
    }
    if (matches.empty()) return {};
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

} // namespace dxdrv
