// The settings of a module's configuration by name and as text, the way the command
// line and configuration files write them: "address=5", "speed=19200", "protocol=modbus",
// "parity=none", "din-negation=0101", "dout-negation=0000", "power-on=1000",
// "validity=30" (or "off"). Every value is checked; a bad one is refused with a Czech
// message that names the setting.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
    const char* key;     // the command line's and the file's name: "din-negation"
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

// A value of 0 to 255 (decimal, or hexadecimal after "$" or "0x"), or nullopt.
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

} // namespace dx::ops
