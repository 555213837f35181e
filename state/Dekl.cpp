#include "Dekl.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "AtomicFile.h"
#include "Cp1250.h"
#include "IniDocument.h"
#include "IniInteger.h"
#include "ProgramFolder.h"

namespace dx {
namespace {

constexpr const char* kFileName = "W_dx610.ini";
constexpr const char* kMainSection = "Připojení";
constexpr const char* kKindKey = "Rozhraní";

// The text that names each interface kind in the settings file, by kind.
constexpr const char* kKindText[kInterfaceKindCount] = {
    "COMx", "PCI-738", "PCI-1738", "USB-1738", "DX-1738", "Modbus COMx", "PCI-1739U",
};

constexpr uint8_t KindBit(InterfaceKind k) {
    return static_cast<uint8_t>(1u << k);
}
constexpr uint8_t kAlways = 0x7F;

// One key of the settings file: where it lives, which field it carries, and for which
// kinds a save writes it. Listed in the order the reader takes them.
struct SettingKey {
    const char* section;
    const char* key;
    uint8_t writtenFor;
    std::function<void(TData&, uint32_t)> setInt; // stores a number, keeping the field's low bits
    std::function<int64_t(const TData&)> getInt;  // the field's value as written in decimal
    bool isText = false;
};

const std::vector<SettingKey>& Keys() {
    static const std::vector<SettingKey> keys = {
        {kMainSection, "Adresa", kAlways,
         [](TData& d, uint32_t v) { d.Address = static_cast<uint8_t>(v); },
         [](const TData& d) { return int64_t{d.Address}; }},
        {kMainSection, "Rychlost", kAlways,
         [](TData& d, uint32_t v) { d.Speed = static_cast<int32_t>(v); },
         [](const TData& d) { return int64_t{d.Speed}; }},
        {kMainSection, "Parita", KindBit(ikSerialModbus),
         [](TData& d, uint32_t v) { d.Parity = static_cast<uint8_t>(v); },
         [](const TData& d) { return int64_t{d.Parity}; }},
        {"PCI-738", "Bázová adresa", KindBit(ikIsaCard),
         [](TData& d, uint32_t v) { d.IsaBaseAddress = static_cast<uint16_t>(v); },
         [](const TData& d) { return int64_t{d.IsaBaseAddress}; }},
        {"COMx", "Číslo portu", KindBit(ikSerial) | KindBit(ikSerialModbus),
         [](TData& d, uint32_t v) { d.ComPort = static_cast<uint8_t>(v); },
         [](const TData& d) { return int64_t{d.ComPort}; }},
        {"DX-1738", "IP adresa", KindBit(ikLanConverter), nullptr, nullptr, true},
        {"DX-1738", "UDP port", KindBit(ikLanConverter),
         [](TData& d, uint32_t v) { d.UdpPort = static_cast<int32_t>(v); },
         [](const TData& d) { return int64_t{d.UdpPort}; }},
        {"DX-1738", "UDP timeout", KindBit(ikLanConverter),
         [](TData& d, uint32_t v) { d.UdpTimeout = static_cast<int32_t>(v); },
         [](const TData& d) { return int64_t{d.UdpTimeout}; }},
        {"PCI-1739U", "Řadič EUART", KindBit(ikPciCardU),
         [](TData& d, uint32_t v) { d.EuartIndex = static_cast<int32_t>(v); },
         [](const TData& d) { return int64_t{d.EuartIndex}; }},
    };
    return keys;
}

std::string Bytes(const char* utf8) {
    return Utf8ToCp1250(utf8);
}

std::string DecimalText(const SettingKey& k, const TData& d) {
    return std::to_string(k.getInt(d));
}

} // namespace

void SetDefaults(TData* data) {
    if (data) *data = TData{};
}

std::filesystem::path SettingsFilePath() {
    return SettingsFilePathFor(ProgramFolder());
}

std::filesystem::path SettingsFilePathFor(const std::filesystem::path& folder) {
    if (FolderWritable(folder)) return folder / kFileName;
    const auto user = UserConfigFolder();
    return user.empty() ? folder / kFileName : user / kFileName;
}

void LoadSettings(TData* data) {
    const auto file = SettingsFilePath();
    std::error_code ec;
    LoadSettings(data, std::filesystem::exists(file, ec) ? file : ProgramFolder() / kFileName);
}

void LoadSettings(TData* data, const std::filesystem::path& file) {
    if (!data) return;
    const auto content = ReadSmallFile(file);
    if (content.error) return;
    LoadSettingsText(data, content.bytes);
}

void LoadSettingsText(TData* data, std::string_view bytes) {
    if (!data) return;
    const auto ini = IniDocument::Parse(bytes);
    const auto kindText = ini.Get(Bytes(kMainSection), Bytes(kKindKey));
    if (!kindText) return;

    for (const auto& k : Keys()) {
        const auto value = ini.Get(Bytes(k.section), Bytes(k.key));
        if (!value) continue;
        if (k.isText) {
            data->IpAddress = Cp1250ToUtf8(*value);
        } else if (const auto number = ParseInteger32(*value)) {
            k.setInt(*data, *number);
        }
    }
    // The kind's name must match exactly, letter case included.
    for (unsigned kind = 0; kind < kInterfaceKindCount; ++kind)
        if (*kindText == kKindText[kind]) data->Kind = static_cast<uint8_t>(kind);
    if (data->IpVersion != 6) data->IpVersion = 4;
}

SaveResult SaveSettings(const TData* data) {
    return SaveSettings(data, SettingsFilePath());
}

SaveResult SaveSettings(const TData* data, const std::filesystem::path& file) {
    SaveResult result{file, {}};
    if (!data) return result;
    const auto old = ReadSmallFile(file);
    // A file we could not read whole is not rewritten: its other lines would be lost.
    if (old.error) {
        result.error = old.error;
        return result;
    }
    std::error_code ec;
    if (file.has_parent_path() && !std::filesystem::exists(file.parent_path(), ec) &&
        file.parent_path() == UserConfigFolder())
        std::filesystem::create_directories(file.parent_path(), ec);
    auto ini = IniDocument::Parse(old.bytes);
    const uint8_t kind = IsValidKind(data->Kind) ? data->Kind : uint8_t{ikSerial};
    ini.Set(Bytes(kMainSection), Bytes(kKindKey), kKindText[kind]);
    for (const auto& k : Keys()) {
        const bool always = k.writtenFor == kAlways;
        if (always || !(k.writtenFor & (1u << kind))) continue;
        ini.Set(Bytes(k.section), Bytes(k.key),
                k.isText ? Utf8ToCp1250(data->IpAddress) : DecimalText(k, *data));
    }
    for (const auto& k : Keys())
        if (k.writtenFor == kAlways) ini.Set(Bytes(k.section), Bytes(k.key), DecimalText(k, *data));
    result.error = ReplaceFile(file, ini.Serialize());
    return result;
}

} // namespace dx
