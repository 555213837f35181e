// A module's whole configuration in a text file that a person can read, edit and keep
// under version control: an INI file in UTF-8 with a format version, the settings of
// every configuration group, and where they came from (model, firmware, date, a note).
// Every value is checked on load; a file with any bad value, unknown or repeated key,
// or missing key is refused whole, with the line and the key named. See
// docs/config-file.md for the format.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Dekl.h"
#include "Operations.h"

namespace dx::ops {

// The words for the parity and the protocol in configuration files and on the command line.
inline constexpr std::array<const char*, 3> kParityKeys{"even", "odd", "none"};
inline constexpr std::array<const char*, 2> kProtocolKeys{"qlink2", "modbus"};
// The protocols' names as people read them.
inline constexpr std::array<const char*, 2> kProtocolNames{"QLink-2", "Modbus"};

inline constexpr int kConfigFileFormat = 1;

struct ConfigFile {
    TModuleConfig config;
    std::string model;    // "DX-610" to "DX-614"
    std::string firmware; // "3.00"
    std::string date;     // "2026-12-17T10:02:03Z", UTC
    std::string note;     // free text, one line in the file (newlines are escaped)
};

// The file's text for a configuration.
std::string FormatConfigFile(const ConfigFile& file);

// What was wrong with a file: the whole message (Czech), and the line (0 for the
// file as a whole) and the key it is about.
struct ConfigFileError {
    std::string message;
    size_t line = 0;
    std::string key;
    bool namesFile = false; // the message names the file itself (it is missing, unreadable)
};

struct ConfigFileParse {
    std::optional<ConfigFile> file;
    ConfigFileError error; // when there is no file
};

ConfigFileParse ParseConfigFile(std::string_view bytes);

// Reads and checks a file; a file that cannot be read gives its reason as the message.
ConfigFileParse LoadConfigFile(const std::filesystem::path& path);

// Writes the file in one step (the old content or the new, never a part).
std::error_code SaveConfigFile(const std::filesystem::path& path, const ConfigFile& file);

// The file's description of a module read now: its identity, the date, the note.
ConfigFile ConfigFileOf(const TModuleConfig& config, const Identity& identity, std::string note);
// The current time as the file writes it.
std::string DateNow();

// Why the file could not be loaded again as it would be written (a register value no
// key of the file can hold, an unknown model, a note that is not UTF-8), naming the
// register and the value; empty when it can. A file is never written without this.
std::string UnsavableReason(const ConfigFile& file);

// --- The file's keys as the names of the settings -----------------------------------

// One key of the file that holds (part of) a configuration register: the name the
// command line, the JSON documents and the comparison use for the setting too.
struct FileKey {
    std::string name; // "communication.speed", "input-negation.DIN1", "validity.period"
    uint8_t reg = 0;
    int bit = -1; // the bit of the register the key holds, -1 for the whole register
    ConfigGroup group = ConfigGroup::Communication;
    std::string label; // Czech source: the register as the comparison table shows it
    size_t place = 0;  // internal: the register's place in the file
};

// Every such key, in the file's order.
const std::vector<FileKey>& FileKeys();
// The key of that name (letter case aside, as the file matches), or nullptr.
const FileKey* FindFileKey(std::string_view name);
// The keys that hold the register.
std::vector<const FileKey*> KeysOfRegister(uint8_t reg);
// Takes the value as the file writes it into the image; the other bits of the
// register stay. Empty when taken, else why not (Czech, naming the key).
std::string ApplyFileValue(TModuleConfig& config, const FileKey& key, std::string_view value);
// The key's value in the image as the file writes it; a register value the file has
// no word for gives its number.
std::string FileValueText(const TModuleConfig& config, const FileKey& key);

// One key whose value differs between module and file.
struct KeyDifference {
    const FileKey* key = nullptr; // nullptr: bits 4 to 7 of a bit register, no key
    uint8_t reg = 0;
    std::string label;                // in the program's language
    std::string moduleText, fileText; // as the file writes them
    uint8_t module = 0, file = 0;     // the register's whole values
};
std::vector<KeyDifference> CompareKeys(const TModuleConfig& module, const TModuleConfig& file);

// --- Comparing ----------------------------------------------------------------------

// One register, as the module has it and as the file has it.
struct SettingRow {
    ConfigGroup group;
    uint8_t reg = 0;
    std::string key;   // the file's key, "communication.address"
    std::string label; // in the program's language, as the comparison table shows it
    uint8_t module = 0;
    uint8_t file = 0;
    std::string moduleText;
    std::string fileText;
    bool differs() const { return module != file; }
};

// Every register of every group, in the order they are written.
std::vector<SettingRow> CompareConfig(const TModuleConfig& module, const TModuleConfig& file);

// The registers that differ, the communication group only when asked for.
std::vector<uint8_t> RegistersToWrite(const std::vector<SettingRow>& rows, bool withCommunication);

// Why the file may not suit the module, Czech, one line each: another model, or a
// setting the module's firmware lacks (Modbus RTU before 3.00), when it would be
// written.
std::vector<std::string> CompatibilityWarnings(const ConfigFile& file, const Identity& module,
                                               bool withCommunication);

// What a write did, one line per register (Czech): the setting, the value wanted, and
// "zapsáno a ověřeno", "čte se zpět jinak", the failure's text, or "nezapsáno".
std::vector<std::string> WriteReportLines(const WriteReport& report);

// The text of a register's value as the table shows it.
std::string ValueText(uint8_t reg, uint8_t value);
// The Czech name of a register's setting.
std::string SettingLabel(uint8_t reg);

} // namespace dx::ops
