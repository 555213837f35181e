/*
 * Describes the connection held in a ConnectionSpec in two ways: LineText gives one human-readable
 * line, and LineJson gives a JSON object with fixed keys. Both share the same helpers. Serial
 * kinds show the COM port together with the device path mapped from it, the LAN converter shows IP
 * and port instead of a speed, and the timeout shown comes from TimeoutOf. The JSON object always
 * carries every key, with null for those that do not apply, so each interface gives the same
 * shape.
 */
#include "LineText.h"

#include <cstdio>

#include "ComPortMap.h"
#include "ConfigFile.h"
#include "Dekl.h"
#include "InterfaceKind.h"
#include "LineSettings.h"
#include "Tr.h"

namespace dx::cli {
namespace {

// Plain serial and Modbus RTU serial are the two kinds that carry a COM port and a device path.
bool IsSerial(unsigned kind) {
    return kind == ikSerial || kind == ikSerialModbus;
}

// An explicit timeout wins. Without one, the LAN converter uses its UDP timeout and every other
// kind uses the time that LineTimeOfSpeed derives from the speed.
uint32_t TimeoutOf(const ops::ConnectionSpec& s) {
    if (s.timeoutMs) return *s.timeoutMs;
    if (s.kind == ikLanConverter) return static_cast<uint32_t>(s.udpTimeout);
    return LineTimeOfSpeed(s.speed);
}

// An index past the end of kParityKeys falls back to the first key, so the JSON parity field
// always gets a string.
const char* ParityWord(uint8_t p) {
    return p < ops::kParityKeys.size() ? ops::kParityKeys[p] : ops::kParityKeys[0];
}

} // namespace

std::string LineText(const ops::ConnectionSpec& s) {
    const char* name = KindSettingsName(s.kind);
    std::string text = name ? name : Fill(Tr("dx61x", "rozhraní %1"), {std::to_string(s.kind)});
    if (IsSerial(s.kind)) {
        const auto device = dxports::DeviceForComPort(s.comPort);
        text += " COM" + std::to_string(s.comPort);
        if (!device.empty()) text += " (" + device.string() + ")";
    } else if (s.kind == ikLanConverter) {
        text += " " + s.ipAddress + ":" + std::to_string(s.udpPort);
    } else if (s.kind == ikIsaCard) {
        char base[16];
        // The %03X format pads to three hex digits: a base of 0x300 gives " 300h" and 0x80 gives "
        // 080h".
        std::snprintf(base, sizeof base, " %03Xh", s.isaBase);
        text += base;
    } else if (s.kind == ikPciCardU) {
        // euartIndex is zero-based, so an index of 0 is shown as EUART1.
        text += " EUART" + std::to_string(s.euartIndex + 1);
    }
    // The LAN converter has no line speed to show, so only other kinds get the Bd part.
    if (s.kind != ikLanConverter) text += ", " + std::to_string(s.speed) + " Bd";
    if (s.kind == ikSerialModbus)
        text += Fill(Tr("dx61x", ", parita %1"),
                     {s.parity < 3 ? Tr("dx", kParityNames[s.parity]) : "?"});
    text += Fill(Tr("dx61x", ", adresa %1"), {std::to_string(s.address)});
    text += Fill(Tr("dx61x", ", čas na odpověď %1 ms"), {std::to_string(TimeoutOf(s))});
    return text;
}

nlohmann::ordered_json LineJson(const ops::ConnectionSpec& s) {
    using json = nlohmann::ordered_json;
    const char* name = KindSettingsName(s.kind);
    // ordered_json keeps insertion order, so listing every key up front, with null as the
    // placeholder, fixes both the key order and the set of keys.
    json line = {{"interface", name ? json(name) : json(nullptr)},
                 {"com", nullptr},
                 {"device", nullptr},
                 {"ip", nullptr},
                 {"port", nullptr},
                 {"speed", nullptr},
                 {"parity", nullptr},
                 {"address", s.address},
                 {"timeout_ms", TimeoutOf(s)}};
    if (IsSerial(s.kind)) {
        line["com"] = s.comPort;
        const auto device = dxports::DeviceForComPort(s.comPort);
        if (!device.empty()) line["device"] = device.string();
    }
    if (s.kind == ikLanConverter) {
        line["ip"] = s.ipAddress;
        line["port"] = s.udpPort;
    } else {
        line["speed"] = s.speed;
    }
    if (s.kind == ikSerialModbus) line["parity"] = ParityWord(s.parity);
    return line;
}

} // namespace dx::cli
