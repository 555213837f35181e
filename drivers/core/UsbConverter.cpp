#include "UsbConverter.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "ComPortMap.h"

namespace dxdrv {
namespace {

bool AllOf(std::string_view s, int (*is)(int)) {
    return !s.empty() && std::all_of(s.begin(), s.end(),
                                     [is](char c) { return is(static_cast<unsigned char>(c)); });
}

// Takes "-if<NN>" or "-if<NN>-port<N>" off the end of a by-id name; false when the name
// does not end so.
bool DropInterfaceSuffix(std::string_view& name) {
    if (const auto port = name.rfind("-port"); port != std::string_view::npos) {
        if (!AllOf(name.substr(port + 5), ::isdigit)) return false;
        name = name.substr(0, port);
    }
    const auto in = name.rfind("-if");
    if (in == std::string_view::npos) return false;
    const auto number = name.substr(in + 3);
    if (number.size() != 2 || !AllOf(number, ::isxdigit)) return false;
    name = name.substr(0, in);
    return true;
}

} // namespace

bool IsUsbConverterName(std::string_view name) {
    // udev names a USB serial device "usb-" + maker + "_" + product + "_" + serial, with
    // blanks in the maker's and the product's names made "_"; the product is ours
    // exactly and stands between the maker and the serial number.
    constexpr std::string_view kPrefix = "usb-";
    if (name.substr(0, kPrefix.size()) != kPrefix || !DropInterfaceSuffix(name)) return false;
    name.remove_prefix(kPrefix.size());
    const std::string product = std::string("_") + kUsbConverterProduct + "_";
    const auto at = name.rfind(product);
    if (at == std::string_view::npos || at == 0) return false; // a maker is named
    return AllOf(name.substr(at + product.size()), ::isalnum);
}

std::filesystem::path FindUsbConverter(const std::filesystem::path& byId) {
    if (auto linked = dxports::LinkedDevice(kUsbConverterLink); !linked.empty()) return linked;
    std::vector<std::filesystem::path> matches;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(byId, ec))
        if (IsUsbConverterName(entry.path().filename().string())) matches.push_back(entry.path());
    if (matches.empty()) return {};
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

} // namespace dxdrv
