/*
 * Sorts a port's device by what Linux shows of it. A /dev/pts path is a pseudo-terminal. A
 * readable latency_timer in sysfs marks a USB adapter, and its value is kept. Otherwise the bus
 * named by the tty's subsystem link picks USB serial or a board UART. Without a sysfs entry for
 * the tty, the Adapter comes back with its default kind.
 */
#include "AdapterKind.h"

#include <fstream>
#include <string>

#include "PortAccess.h"

namespace dxports {
namespace fs = std::filesystem;

std::optional<std::chrono::milliseconds> LatencyTimerOf(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    // Trailing blanks and a CR are dropped, so "16 \r" reads as 16; getline has already taken the
    // newline.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    // At most three digits keep stoi from overflowing, and the check below then turns away values
    // such as 999.
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int ms = std::stoi(text);
    if (ms > 255) return std::nullopt;
    return std::chrono::milliseconds(ms);
}

Adapter AdapterOf(const fs::path& path, const fs::path& sysRoot) {
    Adapter a;
    a.device = DeviceFile(path);
    const std::string text = a.device.string();
    if (text.rfind("/dev/pts/", 0) == 0) {
        a.kind = AdapterKind::PseudoTerminal;
        return a;
    }
    const std::string name = a.device.filename();
    if (name.empty()) return a;
    const fs::path tty = sysRoot / "class" / "tty" / name / "device";
    for (const fs::path& file :
         {sysRoot / "bus" / "usb-serial" / "devices" / name / "latency_timer",
          tty / "latency_timer"}) {
        if (const auto ms = LatencyTimerOf(file)) {
            a.kind = AdapterKind::UsbLatencyTimer;
            a.latencyTimer = *ms;
            return a;
        }
    }
    std::error_code ec;
    if (!fs::exists(tty, ec)) return a;
    // The bus the port's device sits on: usb-serial (ttyUSB) or usb (ttyACM) for an
    // adapter; platform, pnp, pci, serial-base, amba ... for a port of the board.
    const std::string bus = fs::read_symlink(tty / "subsystem", ec).filename();
    a.kind = bus == "usb" || bus == "usb-serial" ? AdapterKind::UsbSerial : AdapterKind::NativeUart;
    return a;
}

} // namespace dxports
