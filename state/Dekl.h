// The program-state record of one run, the module configuration image it carries, and
// the settings file "W_dx610.ini" that keeps the connection parameters between runs.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "InterfaceKind.h"
#include "TrMark.h"

namespace dx {

// The program's image of the module's configuration registers (memory only).
struct TModuleConfig {
    uint8_t Address = 1;   // register 63
    uint8_t SpeedCode = 4; // register 62, position in the speed table
    uint8_t Parity = 0;    // register 60: 0 even, 1 odd, 2 none
    uint8_t Protocol = 0;  // register 59: 0 QLink-2, 1 Modbus RTU
    std::array<uint8_t, 4> DinNegation{255, 255, 255, 255};  // registers 33, 36, 39, 42
    std::array<uint8_t, 4> DoutNegation{255, 255, 255, 255}; // registers 34, 37, 40, 43
    std::array<uint8_t, 4> DoutInitialState{0, 0, 0, 0};     // registers 32, 35, 38, 41
    int32_t ValidityEnabled = 0;                             // register 52 not 0
    int32_t ValidityPeriod = 120;                            // register 52, seconds 1 to 255

    bool operator==(const TModuleConfig&) const = default;
};

inline constexpr const char* kDefaultIpAddress = "192.168.1.10";
inline constexpr const char* kInitialConnectionText =
    DX_TR_NOOP("dx", "Připojení modulu dosud neinicializováno");

// The settings file as this run read it, so that a save can tell what this run changed
// from what another run saved meanwhile. Filled by LoadSettings.
struct TSettingsAsRead {
    std::filesystem::path file;      // empty: no file was read
    std::vector<std::string> values; // each setting's text as a save would have written it then
};

// Everything that outlives a dialog. Texts are UTF-8.
struct TData {
    uint8_t Kind = ikSerial;
    uint8_t Address = 1;
    int32_t Speed = 9600;
    uint8_t Parity = 0; // position in the parity list: 0 even, 1 odd, 2 none
    uint16_t IsaBaseAddress = 0x300;
    uint8_t ComPort = 1;
    std::string IpAddress = kDefaultIpAddress;
    int32_t UdpPort = 5000;
    int32_t UdpTimeout = 2000;
    int32_t IpVersion = 4;
    int32_t EuartIndex = 0;
    std::string ConnectionText = kInitialConnectionText;
    uint32_t DriverHandle = 0;
    bool Connected = false;
    std::string ModuleName = "???";
    uint16_t FirmwareVersion = 0;
    std::array<uint32_t, 16> InitParams{};
    TModuleConfig Config;
    TSettingsAsRead SettingsAsRead;
};

// Every field to its default. Does nothing without a record.
void SetDefaults(TData* data);

// The settings file of this program. An installed copy (the program in
// <prefix>/lib/w_dx610) keeps it per user, root included, in the user's configuration
// folder ($XDG_CONFIG_HOME/w_dx610 or ~/.config/w_dx610) and never touches its own
// folder. A copy in a folder of its own keeps "W_dx610.ini" beside the executable, or in
// the user's folder when it may not write its own.
std::filesystem::path SettingsFilePath();
std::filesystem::path SettingsFilePathFor(const std::filesystem::path& programFolder);
// The file read at start: the settings file; for a copy in a folder of its own, the file
// beside the executable serves as the preset until the user's own file exists.
std::filesystem::path SettingsFileToLoadFor(const std::filesystem::path& programFolder);

// Reads the settings file over the record's current values: a missing file, section,
// key or a value that is not a number leaves the field as it was.
void LoadSettings(TData* data);
void LoadSettings(TData* data, const std::filesystem::path& file);
// The same, from the bytes of a settings file.
void LoadSettingsText(TData* data, std::string_view bytes);

// What became of a save: the file written (or meant to be) and, on failure, why.
struct SaveResult {
    std::filesystem::path file;
    std::error_code error;
    bool ok() const { return !error; }
};

// Writes the connection parameters into the settings file: "Rozhraní" and the keys of
// the kind, in decimal, keeping every other line byte for byte. The file is replaced in
// one step only once the new content is complete on disk. When the record was loaded
// from this file, the values merge with what the file holds now: a setting this run
// changed is written with this run's value, any other with the value the file now
// holds (as LoadSettings reads it), so a save never undoes what another instance saved
// meanwhile. Saves are serialised by a lock.
SaveResult SaveSettings(const TData* data);
SaveResult SaveSettings(const TData* data, const std::filesystem::path& file);

// The name the settings file gives an interface kind ("COMx", "DX-1738", "Modbus COMx");
// nullptr for a kind outside 0 to 6.
const char* KindSettingsName(unsigned kind);

} // namespace dx
