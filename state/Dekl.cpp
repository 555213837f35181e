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
// What the kind is read with when the file has none; the same text in the file stops the
// reading just as a missing key does.
constexpr const char* kNoKindText = "jkl";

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

// The text a save writes for each setting: the kind first, then Keys() in order.
std::vector<std::string> SavedTexts(const TData& d) {
    const uint8_t kind = IsValidKind(d.Kind) ? d.Kind : uint8_t{ikSerial};
    std::vector<std::string> texts{kKindText[kind]};
    for (const auto& k : Keys())
        texts.push_back(k.isText ? Utf8ToCp1250(d.IpAddress) : DecimalText(k, d));
    return texts;
}

} // namespace

void SetDefaults(TData* data) {
    if (data) *data = TData{};
}

std::filesystem::path SettingsFilePath() {
    return SettingsFilePathFor(ProgramFolder());
}

std::filesystem::path SettingsFilePathFor(const std::filesystem::path& folder) {
    const bool installed = IsInstalledProgramFolder(folder);
    if (!installed && FolderWritable(folder)) return folder / kFileName;
    const auto user = UserConfigFolder();
    if (!user.empty()) return user / kFileName;
    // Never the installed program's folder: without a home there is no file.
    return installed ? std::filesystem::path() : folder / kFileName;
}

std::filesystem::path SettingsFileToLoadFor(const std::filesystem::path& folder) {
    const auto file = SettingsFilePathFor(folder);
    std::error_code ec;
    if (IsInstalledProgramFolder(folder) || std::filesystem::exists(file, ec)) return file;
    return folder / kFileName;
}

void LoadSettings(TData* data) {
    LoadSettings(data, SettingsFileToLoadFor(ProgramFolder()));
}

void LoadSettings(TData* data, const std::filesystem::path& file) {
    if (!data) return;
    const auto content = ReadSmallFile(file);
    if (content.error) {
        data->SettingsAsRead = {};
        return;
    }
    LoadSettingsText(data, content.bytes);
    data->SettingsAsRead = {file, SavedTexts(*data)};
}

void LoadSettingsText(TData* data, std::string_view bytes) {
    if (!data) return;
    const auto ini = IniDocument::Parse(bytes);
    const auto kindText = ini.Get(Bytes(kMainSection), Bytes(kKindKey));
    if (!kindText || *kindText == kNoKindText) return;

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
    std::error_code ec;
    if (file.has_parent_path() && !std::filesystem::exists(file.parent_path(), ec) &&
        file.parent_path() == UserConfigFolder())
        std::filesystem::create_directories(file.parent_path(), ec);
    // Another instance's save waits until this one has read, merged and replaced.
    const FolderLock lock(file);
    const auto old = ReadSmallFile(file);
    // A file we could not read whole is not rewritten: its other lines would be lost.
    if (old.error) {
        result.error = old.error;
        return result;
    }
    auto ini = IniDocument::Parse(old.bytes);

    // Two instances may have read the same file and each changed settings of its own.
    // Over a file this record was read from, the values merge: a setting this run
    // changed takes this run's value; any other setting takes the value the file holds
    // now, read as a start would read it (another instance may have saved it meanwhile).
    // The merged record is then written as any save writes: the kind's keys, in decimal.
    const TSettingsAsRead& read = data->SettingsAsRead;
    const bool merge =
        !read.file.empty() && read.file == file && read.values.size() == Keys().size() + 1;
    TData merged = *data;
    if (merge) {
        const auto texts = SavedTexts(*data);
        TData now = *data;
        LoadSettingsText(&now, old.bytes);
        if (texts[0] == read.values[0]) merged.Kind = now.Kind;
        const auto& keys = Keys();
        for (size_t i = 0; i < keys.size(); ++i) {
            if (texts[i + 1] != read.values[i + 1]) continue;
            if (keys[i].isText)
                merged.IpAddress = now.IpAddress;
            else
                keys[i].setInt(merged, static_cast<uint32_t>(keys[i].getInt(now)));
        }
    }
    const auto texts = SavedTexts(merged);
    const auto put = [&](size_t index, const char* section, const char* key) {
        const std::string s = Bytes(section), k = Bytes(key);
        // A line that already says the same stays as it is, blanks and all.
        if (ini.Get(s, k) == texts[index]) return;
        ini.Set(s, k, texts[index]);
    };

    const uint8_t kind = IsValidKind(merged.Kind) ? merged.Kind : uint8_t{ikSerial};
    put(0, kMainSection, kKindKey);
    const auto& keys = Keys();
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].writtenFor != kAlways && (keys[i].writtenFor & (1u << kind)))
            put(i + 1, keys[i].section, keys[i].key);
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].writtenFor == kAlways) put(i + 1, keys[i].section, keys[i].key);
    result.error = ReplaceFile(file, ini.Serialize());
    return result;
}

const char* KindSettingsName(unsigned kind) {
    return IsValidKind(kind) ? kKindText[kind] : nullptr;
}

} // namespace dx
