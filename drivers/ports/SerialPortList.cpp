/*
 * Builds the list of serial ports by merging three sources into a map keyed by resolved device
 * file: udev's tty devices (when asked), the links of a stable-name folder, and the COM links of
 * the ports folder. A device reached several ways therefore appears once. Each entry then gets its
 * sorted linked COM numbers, a scheme number that no link shadows, and a state from a single UseOf
 * pass over all devices. The list is sorted by COM number, with unnumbered ports last. StateText
 * words a state; ChooseComNumber reuses a link or the scheme number, or else creates a link on the
 * lowest free number.
 */
#include "SerialPortList.h"

#include <algorithm>
#include <cstring>
#include <libudev.h>
#include <map>
#include <memory>
#include <sys/stat.h>

#include "ComPortMap.h"
#include "SystemErrorText.h"
#include "TextFill.h"

namespace dxports {
namespace fs = std::filesystem;
namespace {

bool IsCharDevice(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// "COM7" gives 7; anything else (COM07, COM0, COM256, COM7.new) 0.
unsigned NumberOfLinkName(const std::string& name) {
    // Sizes 4 to 6 allow one to three digits; a '0' right after "COM" rejects both COM0 and
    // leading zeros.
    if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "COM") != 0 || name[3] == '0')
        return 0;
    const std::string digits = name.substr(3);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    // stoul cannot throw here: the digits are one to three decimal characters.
    const unsigned n = static_cast<unsigned>(std::stoul(digits));
    return n <= kMaxComNumber ? n : 0;
}

// The links of a folder whose target is a character device: link, device file.
std::vector<std::pair<fs::path, fs::path>> DeviceLinks(const fs::path& folder) {
    std::vector<std::pair<fs::path, fs::path>> links;
    if (folder.empty()) return links;
    std::error_code ec;
    // The loop stops at the first error, so an unreadable folder simply contributes nothing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        if (!it->is_symlink(linkError)) continue;
        // A dangling link resolves to its own path, which is no character device, so it is dropped
        // below.
        const fs::path device = DeviceFile(it->path());
        if (IsCharDevice(device)) links.emplace_back(it->path(), device);
    }
    // Sorting by link path makes "the first by name" in ListSerialPorts the alphabetically first
    // stable link.
    std::sort(links.begin(), links.end());
    return links;
}

// --- udev -------------------------------------------------------------------------

struct UdevDeleter {
    // One deleter type with three overloads serves every UdevPtr instantiation.
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T> using UdevPtr = std::unique_ptr<T, UdevDeleter>;

std::string Text(const char* value) {
    return value ? std::string(value) : std::string();
}

// udev's "_ENC" properties keep blanks and other bytes as \xNN.
std::string Decoded(const char* value) {
    std::string out;
    // The && chain stops at a NUL in p[1] or p[2], so nothing past the string's end is read;
    // "USB\x20Serial" gives "USB Serial".
    for (const char* p = value; p && *p; ++p) {
        if (p[0] == '\\' && p[1] == 'x' && std::isxdigit(static_cast<unsigned char>(p[2])) &&
            std::isxdigit(static_cast<unsigned char>(p[3]))) {
            out += static_cast<char>(std::stoi(std::string(p + 2, 2), nullptr, 16));
            // Skips the "x" and both hex digits; the loop's ++p moves past the last of them.
            p += 3;
        } else {
            out += *p;
        }
    }
    // Trailing blanks are trimmed, so space-padded names compare and print cleanly.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The first of these that says anything.
std::string FirstOf(std::initializer_list<std::string> values) {
    for (const auto& v : values)
        if (!v.empty()) return v;
    return {};
}

// The driver of the hardware behind a port: the first one up the device tree, past
// the serial core's own "port" and "ctrl" devices.
std::string HardwareDriver(udev_device* tty) {
    // Parents are not new references, so nothing here is unreferenced.
    for (udev_device* d = udev_device_get_parent(tty); d; d = udev_device_get_parent(d)) {
        const std::string driver = Text(udev_device_get_driver(d));
        if (!driver.empty() && driver != "port" && driver != "ctrl") return driver;
    }
    return {};
}

void DescribeFromUdev(udev_device* tty, SerialPort& port) {
    auto property = [tty](const char* key) {
        return Text(udev_device_get_property_value(tty, key));
    };
    // The USB device the port belongs to (not a new reference: it lives with tty).
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
    auto attribute = [usb](const char* key) {
        return usb ? Text(udev_device_get_sysattr_value(usb, key)) : std::string();
    };
    // The USB device's own sysfs text comes first, then udev's encoded property, then the hardware
    // database; a port without a USB parent uses the properties only.
    port.vendor = FirstOf({attribute("manufacturer"),
                           Decoded(udev_device_get_property_value(tty, "ID_VENDOR_ENC")),
                           property("ID_VENDOR_FROM_DATABASE")});
    port.product =
        FirstOf({attribute("product"), Decoded(udev_device_get_property_value(tty, "ID_MODEL_ENC")),
                 property("ID_MODEL_FROM_DATABASE")});
    port.serial = FirstOf({attribute("serial"), property("ID_SERIAL_SHORT")});
    port.driver = FirstOf({property("ID_USB_DRIVER"), HardwareDriver(tty)});
}

void AddFromUdev(std::map<fs::path, SerialPort>& found) {
    UdevPtr<udev> context(udev_new());
    // Without udev the list falls back to the link-based sources alone.
    if (!context) return;
    UdevPtr<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
    if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), "tty") < 0 ||
        udev_enumerate_scan_devices(enumeration.get()) < 0)
        return;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
        // Virtual terminals, pseudo-terminals and the console live under
        // /sys/devices/virtual and have no device of their own: not looked at further.
        const char* syspath = udev_list_entry_get_name(entry);
        if (std::strstr(syspath, "/devices/virtual/")) continue;
        UdevPtr<udev_device> tty(udev_device_new_from_syspath(context.get(), syspath));
        if (!tty) continue;
        const char* node = udev_device_get_devnode(tty.get());
        // A tty without a parent device has no hardware behind it.
        if (!node || !udev_device_get_parent(tty.get())) continue;
        // A board's serial driver makes a port for every UART it has room for; the
        // ones without a chip report the type "unknown" (0).
        if (const char* type = udev_device_get_sysattr_value(tty.get(), "type");
            type && std::strcmp(type, "0") == 0)
            continue;
        if (!IsCharDevice(node)) continue;
        // Keyed by the resolved path, so a link found later to the same device merges into this
        // entry.
        SerialPort& port = found[DeviceFile(node)];
        port.device = DeviceFile(node);
        DescribeFromUdev(tty.get(), port);
    }
}

// The COM links of the ports folder, whatever they lead to: link, device file (the
// link's own target where that is missing).
std::vector<std::pair<fs::path, fs::path>> ComLinks() {
    std::vector<std::pair<fs::path, fs::path>> links;
    // Unlike DeviceLinks, dangling COM links are kept here, so their port can be shown as Missing.
    const fs::path folder = PortsFolder();
    if (folder.empty()) return links;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        if (!it->is_symlink(linkError) || !NumberOfLinkName(it->path().filename())) continue;
        std::error_code missing;
        // exists follows the link; for a missing target, LinkedDevice resolves a relative target
        // against the folder, and lexically_normal makes the path compare equal to a resolved one.
        const fs::path device = fs::exists(it->path(), missing)
                                    ? DeviceFile(it->path())
                                    : LinkedDevice(it->path().filename()).lexically_normal();
        links.emplace_back(it->path(), device);
    }
    std::sort(links.begin(), links.end());
    return links;
}

void SetStates(std::vector<SerialPort>& ports) {
    std::vector<fs::path> devices;
    for (const auto& port : ports)
        devices.push_back(port.device);
    // uses[i] belongs to ports[i]: UseOf keeps the order of its input.
    const std::vector<DeviceUse> uses = UseOf(devices);
    for (size_t i = 0; i < ports.size(); ++i) {
        SerialPort& port = ports[i];
        std::error_code ec;
        // Checked first because MayBeSerialLine answers true for a device that does not exist.
        if (!fs::exists(port.device, ec)) {
            port.state = PortState::Missing;
            continue;
        }
        // Judged before anything else: /dev/null is neither free nor this program's.
        if (!MayBeSerialLine(port.device) || !IsCharDevice(port.device)) {
            port.state = PortState::NotSerial;
            continue;
        }
        port.access = AccessOf(port.device);
        port.holders = uses[i].others;
        // The order decides overlaps: this program's own use outranks other holders, and a held
        // port shows as Busy even without permission.
        if (uses[i].thisProcess)
            port.state = PortState::ThisProgram;
        else if (!port.holders.empty())
            port.state = PortState::Busy;
        else if (!port.access.allowed)
            port.state = PortState::NoPermission;
        else
            port.state = PortState::Free;
    }
}

std::vector<unsigned> NumbersLinkedTo(const fs::path& device) {
    std::vector<unsigned> numbers;
    // Only COM-named links whose target still exists count, since DeviceLinks drops dangling ones.
    for (const auto& [link, target] : DeviceLinks(PortsFolder()))
        if (const unsigned n = NumberOfLinkName(link.filename()); n && target == device)
            numbers.push_back(n);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

unsigned UnshadowedSchemeNumber(const fs::path& device) {
    const unsigned n = SchemeNumber(device);
    // /dev/ttyUSB2 gives 19, but only while no COM19 link exists; a link of that number, to
    // whatever device, takes the number over.
    return n && LinkedDevice(ComPortName(n)).empty() ? n : 0;
}

} // namespace

unsigned SerialPort::ComNumber() const {
    // The lowest linked number wins over the scheme number; linkedNumbers are sorted before this
    // is used.
    if (!linkedNumbers.empty()) return linkedNumbers.front();
    return schemeNumber;
}

std::vector<SerialPort> ListSerialPorts(const ListOptions& options) {
    std::map<fs::path, SerialPort> found;
    // udev entries come first, so the link loops below only add names and numbers to them or add
    // devices udev does not report.
    if (options.useUdev) AddFromUdev(found);
    for (const auto& [link, device] : DeviceLinks(options.stableFolder)) {
        SerialPort& port = found[device];
        port.device = device;
        // DeviceLinks returns links sorted, so the stable link kept is the first by name.
        if (port.stableLink.empty()) port.stableLink = link; // the first by name
    }
    for (const auto& [link, device] : ComLinks()) {
        const unsigned n = NumberOfLinkName(link.filename());
        SerialPort& port = found[device];
        port.device = device;
        // ComLinks passed only names NumberOfLinkName accepts, so n is never 0 here.
        port.linkedNumbers.push_back(n);
    }
    std::vector<SerialPort> ports;
    for (auto& [device, port] : found) {
        std::sort(port.linkedNumbers.begin(), port.linkedNumbers.end());
        port.schemeNumber = UnshadowedSchemeNumber(device);
        ports.push_back(std::move(port));
    }
    SetStates(ports);
    // stable_sort keeps the map's device-path order among ports with equal numbers.
    std::stable_sort(ports.begin(), ports.end(), [](const SerialPort& a, const SerialPort& b) {
        // A port without a number sorts as kMaxComNumber + 1, after every numbered one.
        const unsigned na = a.ComNumber() ? a.ComNumber() : kMaxComNumber + 1;
        const unsigned nb = b.ComNumber() ? b.ComNumber() : kMaxComNumber + 1;
        return na < nb;
    });
    return ports;
}

std::string StateText(const SerialPort& port, Translate translate) {
    switch (port.state) {
    case PortState::Free:
        return TextIn(translate, DX_TR_NOOP("dxports", "volný"));
    case PortState::ThisProgram:
        return TextIn(translate, DX_TR_NOOP("dxports", "používá tento program"));
    case PortState::Busy: {
        if (port.holders.empty())
            return TextIn(translate, DX_TR_NOOP("dxports", "používá jiný program"));
        std::string holders;
        for (size_t i = 0; i < port.holders.size(); ++i)
            holders += (i == 0 ? "" : ", ") + HolderText(port.holders[i]);
        return dx::Fill(TextIn(translate, DX_TR_NOOP("dxports", "používá jiný program: %1")),
                        {holders});
    }
    case PortState::NoPermission:
        return dx::Fill(
            TextIn(translate,
                   DX_TR_NOOP("dxports", "nemáte přístup (zařízení patří skupině %1): %2")),
            {port.access.group, AccessAdvice(port.access, translate)});
    case PortState::NotSerial:
        return TextIn(translate, DX_TR_NOOP("dxports", "není sériový port"));
    case PortState::Missing:
        return TextIn(translate, DX_TR_NOOP("dxports", "odkaz vede na chybějící zařízení"));
    }
    return {};
}

Choice ChooseComNumber(const SerialPort& port, Translate translate) {
    Choice choice;
    // The adapter may have been unplugged (or the virtual module stopped) since the
    // list was made; a stable name finds it again under a new device file.
    const fs::path device = DeviceFile(
        !port.stableLink.empty() && IsCharDevice(port.stableLink) ? port.stableLink : port.device);
    if (!IsCharDevice(device)) {
        choice.error = dx::Fill(
            TextIn(translate,
                   DX_TR_NOOP("dxports",
                              "zařízení %1 už není připojeno; připojte je a obnovte seznam")),
            {port.device.string()});
        return choice;
    }
    if (!MayBeSerialLine(device)) {
        choice.error = dx::Fill(
            TextIn(translate, DX_TR_NOOP("dxports", "zařízení %1 není sériový port; zvolte jiné")),
            {device.string()});
        return choice;
    }
    // An existing link is reused, the lowest number first, and nothing new is created.
    if (const auto linked = NumbersLinkedTo(device); !linked.empty()) {
        choice.number = linked.front();
        return choice;
    }
    if (const unsigned n = UnshadowedSchemeNumber(device)) {
        choice.number = n;
        return choice;
    }
    const fs::path folder = PortsFolder();
    if (folder.empty()) {
        choice.error = TextIn(
            translate, DX_TR_NOOP("dxports", "není známa složka portů (chybí proměnná HOME)"));
        return choice;
    }
    // The first number with neither a ports-folder entry nor an existing scheme device is taken.
    for (unsigned n = 1; n <= kMaxComNumber; ++n) {
        std::error_code ec;
        // Taken: any entry of that name (a link to a device unplugged now still
        // stands for it), or a device the scheme gives that number.
        if (fs::exists(fs::symlink_status(folder / ComPortName(n), ec))) continue;
        // Skipping numbers whose scheme device exists stops a new link from shadowing a port the
        // scheme already names.
        if (const fs::path scheme = SchemeDevice(n);
            !scheme.empty() && fs::exists(fs::symlink_status(scheme, ec)))
            continue;
        // The stable name is linked when it leads to this device, so the COM number keeps working
        // after the adapter comes back under another ttyUSB number.
        const fs::path target = !port.stableLink.empty() && DeviceFile(port.stableLink) == device
                                    ? port.stableLink
                                    : device;
        if (const std::error_code e = LinkPort(ComPortName(n), target)) {
            // The system's reason through the same translation as the files' reasons.
            const std::string why = dx::SystemErrorText(e);
            choice.error = dx::Fill(
                TextIn(translate,
                       DX_TR_NOOP("dxports", "odkaz %1 ve složce portů nelze vytvořit: %2")),
                {ComPortName(n), translate ? translate("dx::SystemErrorText", why.c_str()) : why});
            return choice;
        }
        choice.number = n;
        choice.linked = true;
        return choice;
    }
    // Reached only when every number from 1 to kMaxComNumber is taken.
    choice.error =
        TextIn(translate, DX_TR_NOOP("dxports", "žádné číslo portu COM1 až COM255 není volné"));
    return choice;
}

} // namespace dxports
