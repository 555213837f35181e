// The settings of a module's configuration by their short names and as text:
// "address=5", "speed=19200", "protocol=modbus", "parity=none", "din-negation=0101",
// "dout-negation=0000", "power-on=1000", "validity=30" (or "off"). The configuration
// file's keys (ConfigFile.h, FileKeys) are the settings' names everywhere; these short
// names are the older words of the command line, still taken as aliases. Every value is
// checked; a bad one is refused with a Czech message that names the setting.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ConfigFile.h"
#include "Dekl.h"
#include "Operations.h"

namespace dx::ops {

enum class Setting {
    Address,
    Speed,
    Protocol,
    Parity,
    DinNegation,
    DoutNegation,
    PowerOn,
    Validity
};

struct SettingInfo {
    Setting setting;
    const char* key;     // the older command-line word: "din-negation"
    const char* jsonKey; // the JSON documents' name: "din_negation"
    const char* label;   // the configuration dialogs' Czech label
    ConfigGroup group;
};

// Every setting, in the order the configuration dialogs show them.
extern const std::array<SettingInfo, 8> kSettings;

const SettingInfo& InfoOf(Setting setting);
std::optional<Setting> SettingOfKey(std::string_view key);

// Four lines as "0101": the first character is line 0 (DIN0, DOUT0), "1" is set.
std::optional<uint8_t> ParseBits(std::string_view text);
std::string BitsText(uint8_t bits);

// A plain decimal number (digits only, at most 10 of them) from 0 to max, or nullopt.
std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t max);
// A decimal value of 0 to 255, or nullopt.
std::optional<uint8_t> ParseByte(std::string_view text);

// Takes the text as the setting's new value into the image; the four lines of a
// negation or power-on setting are bits 0 to 3 of its group's first register, whose
// upper bits stay. Gives an empty text when taken, else why not (the image unchanged).
std::string ApplySetting(TModuleConfig& config, Setting setting, std::string_view text);

// The setting's value in the image as ApplySetting takes it back ("9600", "modbus",
// "0101", "off"); a register value no setting text stands for gives its number.
std::string SettingText(const TModuleConfig& config, Setting setting);

// The same for a person, in Czech as the dialogs show it ("9600 Bd", "sudá", "vypnuta").
std::string SettingDisplay(const TModuleConfig& config, Setting setting);

// One setting of "config set": a key of the configuration file ("input-negation.DIN1",
// "validity.period") or an older word taken as its alias ("din-negation"), with the
// value text in that name's own terms.
struct Assignment {
    std::string name;             // the file's key as the file spells it, or the word given
    const FileKey* key = nullptr; // a file key, or
    std::optional<Setting> alias; // an older word
    std::string value;
    ConfigGroup group() const;
    uint8_t reg() const;  // the register it changes
    uint8_t mask() const; // the bits of that register it changes
};

// "NAME=VALUE" into an assignment, the value checked; empty when taken, else why not
// (Czech).
std::string ParseAssignment(std::string_view pair, Assignment& out);
// Takes the assignment into the image (nothing else of it changes).
void ApplyAssignment(TModuleConfig& config, const Assignment& a);

} // namespace dx::ops
