#include "CardProbe.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "DriverCodes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define DX_HAVE_PORT_IO 1
#endif

namespace dxdrv {
namespace {

// The ISA card decodes eight consecutive ports; its base is a multiple of 8 in the
// range ISA cards were given (below 100h sit the board's own devices).
constexpr uint32_t kIsaPorts = 8;
constexpr uint32_t kIsaFirstBase = 0x100;
constexpr uint32_t kIsaLastBase = 0x3F8;

std::optional<unsigned long> ReadHex(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text)) return std::nullopt;
    if (text.rfind("0x", 0) == 0) text.erase(0, 2);
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string ReadAll(const char* path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

bool PciDevicePresent(const std::filesystem::path& devices, uint16_t vendor, uint16_t device) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(devices, ec)) {
        if (ReadHex(entry.path() / "vendor") == vendor &&
            ReadHex(entry.path() / "device") == device)
            return true;
    }
    return false;
}

uint32_t ProbePciCard(uint16_t device) {
    return PciDevicePresent("/sys/bus/pci/devices", kCardVendorId, device) ? code::CardNotSupported
                                                                           : code::PciCardNotFound;
}

bool IoRangeTaken(std::string_view ioports, uint32_t first, uint32_t last) {
    std::istringstream lines{std::string(ioports)};
    std::string line;
    while (std::getline(lines, line)) {
        // "  03f8-03ff : serial"
        const size_t dash = line.find('-');
        const size_t colon = line.find(" : ");
        if (dash == std::string::npos || colon == std::string::npos || dash > colon) continue;
        const std::string name = line.substr(colon + 3);
        // Bridges span every address behind them; they do not use the ports.
        if (name.rfind("PCI Bus", 0) == 0 || name.rfind("PCI conf", 0) == 0) continue;
        const size_t start = line.find_first_not_of(' ');
        unsigned long from = 0, to = 0;
        const char* p = line.data();
        if (std::from_chars(p + start, p + dash, from, 16).ec != std::errc{} ||
            std::from_chars(p + dash + 1, p + colon, to, 16).ec != std::errc{})
            continue;
        if (from == 0 && to == 0) continue; // hidden from users other than root
        if (from <= last && to >= first) return true;
    }
    return false;
}

uint32_t ProbeIsaCard(uint32_t base) {
    if (base < kIsaFirstBase || base > kIsaLastBase || base % kIsaPorts != 0)
        return code::IsaBadBase;
    if (IoRangeTaken(ReadAll("/proc/ioports"), base, base + kIsaPorts - 1))
        return code::IsaAddressTaken;
#ifdef DX_HAVE_PORT_IO
    if (::ioperm(base, kIsaPorts, 1) != 0)
        return errno == EPERM ? code::IsaNoPermission : code::IsaNoBus;
    // Ports where nothing answers read as all ones: the data lines of the bus float
    // high. The probe only reads; nothing is written to a device we do not know.
    bool anything = false;
    for (uint32_t port = base; port < base + kIsaPorts; ++port)
        anything = anything || ::inb(static_cast<unsigned short>(port)) != 0xFF;
    ::ioperm(base, kIsaPorts, 0);
    return anything ? code::CardNotSupported : code::IsaCardNotFound;
#else
    return code::IsaNoBus;
#endif
}

} // namespace dxdrv
