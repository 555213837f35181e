#include "ComPortMap.h"

#include <cstdlib>

namespace dxports {

std::filesystem::path PortsFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "w_dx610" / "ports";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / ".config" / "w_dx610" / "ports";
    return {};
}

std::filesystem::path LinkedDevice(const std::string& name) {
    const auto folder = PortsFolder();
    if (folder.empty()) return {};
    std::error_code ec;
    const auto link = folder / name;
    if (!std::filesystem::is_symlink(link, ec)) return {};
    auto target = std::filesystem::read_symlink(link, ec);
    if (ec) return {};
    return target.is_absolute() ? target : folder / target;
}

namespace {

struct SchemeRange {
    unsigned first;
    const char* prefix;
};
constexpr SchemeRange kScheme[] = {{1, "/dev/ttyS"}, {17, "/dev/ttyUSB"}, {33, "/dev/ttyACM"}};
constexpr unsigned kSchemeRangeSize = 16;

} // namespace

std::filesystem::path SchemeDevice(unsigned n) {
    for (const SchemeRange& r : kScheme)
        if (n >= r.first && n < r.first + kSchemeRangeSize)
            return r.prefix + std::to_string(n - r.first);
    return {};
}

unsigned SchemeNumber(const std::filesystem::path& device) {
    const std::string text = device.string();
    for (const SchemeRange& r : kScheme) {
        const std::string prefix = r.prefix;
        if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = text.substr(prefix.size());
        if (digits.size() > 2 || (digits.size() == 2 && digits[0] == '0') ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const unsigned index = static_cast<unsigned>(std::stoul(digits));
        if (index < kSchemeRangeSize) return r.first + index;
    }
    return 0;
}

std::filesystem::path DeviceForComPort(unsigned n) {
    if (auto linked = LinkedDevice(ComPortName(n)); !linked.empty()) return linked;
    return SchemeDevice(n);
}

std::error_code LinkPort(const std::string& name, const std::filesystem::path& device) {
    std::error_code ec;
    const auto folder = PortsFolder();
    if (folder.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    std::filesystem::create_directories(folder, ec);
    if (ec) return ec;
    // The new link is made beside the old one and renamed over it, so that a driver
    // opening the port meanwhile finds either the old device or the new, never none.
    const auto fresh = folder / (name + ".new");
    std::filesystem::remove(fresh, ec);
    std::filesystem::create_symlink(device, fresh, ec);
    if (ec) return ec;
    std::filesystem::rename(fresh, folder / name, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(fresh, ignored);
    }
    return ec;
}

std::error_code UnlinkPort(const std::string& name) {
    std::error_code ec;
    const auto folder = PortsFolder();
    if (!folder.empty()) std::filesystem::remove(folder / name, ec);
    return ec;
}

} // namespace dxports
