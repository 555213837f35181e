#include "LineLabels.h"

#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

#include "Dekl.h"
#include "Tr.h"
#include "dx_driver_abi.h"

namespace dx {
namespace {

// Labels are never forgotten, so that a number in an old record keeps its text; a
// program that opens line after line with new settings ends up with a few dozen.
constexpr size_t kMaxLabels = 4096;

struct Line {
    std::string base; // the interface and its address
    bool serial = false;
    bool modbus = false;
    uint32_t label = 0;
};

std::mutex gMutex;
std::map<std::pair<unsigned, uint32_t>, Line> gLines;
std::deque<std::string> gTexts{""}; // number 0: none
std::unordered_map<std::string, uint32_t> gNumbers;

uint32_t NumberOf(const std::string& text) { // under gMutex
    if (const auto it = gNumbers.find(text); it != gNumbers.end()) return it->second;
    if (gTexts.size() >= kMaxLabels) return 0;
    const auto n = static_cast<uint32_t>(gTexts.size());
    gTexts.push_back(text);
    gNumbers.emplace(text, n);
    return n;
}

std::string KindName(unsigned kind) {
    const char* name = KindSettingsName(kind);
    return name ? name : Tr("dx::TrafficLog", "rozhraní ") + std::to_string(kind);
}

std::string BaseText(unsigned kind, const TParamBlock& block, bool& serial) {
    serial = false;
    switch (kind) {
    case ikSerial:
    case ikSerialModbus:
        serial = true;
        return (kind == ikSerialModbus ? "Modbus COM" : "COM") + std::to_string(block[0]);
    case ikUsbConverter:
        serial = true;
        return KindName(kind);
    case ikLanConverter: {
        const char* ip = dx_lan_ip_text(block.data());
        return KindName(kind) + " " + (ip ? ip : "?") + ":" +
               std::to_string(block[DX_LAN_UDP_PORT]);
    }
    case ikIsaCard: {
        char base[16];
        std::snprintf(base, sizeof base, " %Xh", static_cast<unsigned>(block[0]));
        return KindName(kind) + base;
    }
    case ikPciCardU:
        return KindName(kind) + " EUART" + std::to_string(block[DX_PCIU_EUART_INDEX] + 1);
    default:
        return KindName(kind);
    }
}

} // namespace

void NoteLineOpened(unsigned kind, uint32_t handle, const TParamBlock& block) {
    Line line;
    line.base = BaseText(kind, block, line.serial);
    line.modbus = kind == ikSerialModbus;
    std::lock_guard lock(gMutex);
    line.label = NumberOf(line.base);
    gLines[{kind, handle}] = std::move(line);
}

void NoteLineSettings(unsigned kind, uint32_t handle, uint32_t speed, uint32_t parity) {
    std::lock_guard lock(gMutex);
    const auto it = gLines.find({kind, handle});
    if (it == gLines.end()) return;
    Line& line = it->second;
    if (!line.serial) return; // a converter's or a card's own line is not ours to describe
    std::string text = line.base + " " + std::to_string(speed);
    // The Modbus driver sends two stop bits when there is no parity, as RTU asks.
    if (line.modbus)
        text += parity == 1 ? " 8E1" : parity == 2 ? " 8O1" : " 8N2";
    else
        text += " 8N1";
    line.label = NumberOf(text);
}

uint32_t LineLabelOf(unsigned kind, uint32_t handle) {
    std::lock_guard lock(gMutex);
    const auto it = gLines.find({kind, handle});
    return it == gLines.end() ? 0 : it->second.label;
}

std::string LineLabelText(uint32_t label) {
    std::lock_guard lock(gMutex);
    return label < gTexts.size() ? gTexts[label] : std::string();
}

} // namespace dx
