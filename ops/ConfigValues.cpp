/*
 * Converts module settings between their text forms and the register values of a TModuleConfig
 * image. ApplySetting parses one setting's text with the parse helpers and writes it into the
 * image. SettingText and SettingDisplay read the value back, for scripts and for people. kSettings
 * gives each setting its key, label and group. Assignment and ParseAssignment put these settings
 * beside the configuration file's keys: a pair is checked by applying it to a throwaway image, and
 * ApplyAssignment later applies the kept value to the real image.
 */
#include "ConfigValues.h"

#include "CommandCodes.h"
#include "LineSettings.h"
#include "QuotedText.h"
#include "Tr.h"

namespace dx::ops {
namespace {

// Bits 0 to 3, one per line of a line setting; ApplySetting and mask() leave every bit above them
// alone.
constexpr uint8_t kLowNibble = 0x0F;

// Builds the refusal from the setting's command-line key, the quoted text and the reason, so every
// refusal names the setting it refused.
std::string Refused(Setting s, std::string_view text, const std::string& why) {
    return Fill(Tr("dx::ops", "%1: hodnota %2 %3"), {InfoOf(s).key, Quoted(text), why});
}

// Gives the index of the first name equal to text, so a text matching names[1] gives 1. That index
// is what the register stores, and SettingText indexes the same table, so the table's order is the
// register encoding.
template <size_t N>
std::optional<uint8_t> PositionIn(const std::array<const char*, N>& names, std::string_view text) {
    for (size_t i = 0; i < N; ++i)
        if (text == names[i]) return static_cast<uint8_t>(i);
    return std::nullopt;
}

// Returns the image register that holds a line setting: the first register of its group. Every
// setting other than the two negations falls to the power-on group, so callers pass only the three
// line settings.
uint8_t& FirstOfGroup(TModuleConfig& config, Setting s) {
    switch (s) {
    case Setting::DinNegation:
        return config.DinNegation[0];
    case Setting::DoutNegation:
        return config.DoutNegation[0];
    default:
        return config.DoutInitialState[0];
    }
}

uint8_t FirstOfGroup(const TModuleConfig& config, Setting s) {
    return FirstOfGroup(const_cast<TModuleConfig&>(config), s);
}

} // namespace

const std::array<SettingInfo, 8> kSettings{{
    {Setting::Address, "address", "address", DX_TR_NOOP("dx::ops", "Adresa modulu"),
     ConfigGroup::Communication},
    {Setting::Speed, "speed", "speed", DX_TR_NOOP("dx::ops", "Komunikační rychlost"),
     ConfigGroup::Communication},
    {Setting::Protocol, "protocol", "protocol", DX_TR_NOOP("dx::ops", "Komunikační protokol"),
     ConfigGroup::Communication},
    {Setting::Parity, "parity", "parity", DX_TR_NOOP("dx::ops", "Parita"),
     ConfigGroup::Communication},
    {Setting::DinNegation, "din-negation", "din_negation", DX_TR_NOOP("dx::ops", "Negace DIN"),
     ConfigGroup::InputNegation},
    {Setting::PowerOn, "power-on", "power_on", DX_TR_NOOP("dx::ops", "Počáteční stav DOUT"),
     ConfigGroup::PowerOnState},
    {Setting::DoutNegation, "dout-negation", "dout_negation", DX_TR_NOOP("dx::ops", "Negace DOUT"),
     ConfigGroup::OutputNegation},
    {Setting::Validity, "validity", "validity", DX_TR_NOOP("dx::ops", "Doba platnosti DOUT"),
     ConfigGroup::Validity},
}};

// Searches the table in order; a setting not in the table gives the first entry instead of
// failing.
const SettingInfo& InfoOf(Setting setting) {
    for (const SettingInfo& info : kSettings)
        if (info.setting == setting) return info;
    return kSettings[0];
}

// Matches only the command-line key, not jsonKey; an unknown word gives nullopt.
std::optional<Setting> SettingOfKey(std::string_view key) {
    for (const SettingInfo& info : kSettings)
        if (key == info.key) return info.setting;
    return std::nullopt;
}

// Character n sets bit n, so "0101" sets bits 1 and 3, giving 10. A wrong length or any character
// other than 0 or 1 gives nullopt.
std::optional<uint8_t> ParseBits(std::string_view text) {
    if (text.size() != kInputCount) return std::nullopt;
    uint8_t bits = 0;
    for (size_t n = 0; n < text.size(); ++n) {
        if (text[n] == '1')
            bits |= static_cast<uint8_t>(1u << n);
        else if (text[n] != '0')
            return std::nullopt;
    }
    return bits;
}

// Reverses ParseBits: bit n becomes character n, so 10 gives back "0101". Bits at or above
// kInputCount are not shown.
std::string BitsText(uint8_t bits) {
    std::string text;
    for (unsigned n = 0; n < kInputCount; ++n)
        text += (bits >> n) & 1u ? '1' : '0';
    return text;
}

std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t max) {
    // At most ten digits keeps the value below 10^10, well inside uint64_t, so accumulating cannot
    // overflow before the max check. Empty text is refused.
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // The range check comes after the whole parse, so leading zeros pass ("0255" is 255 when max
    // is 255), while "256" fails.
    if (value > max) return std::nullopt;
    return value;
}

std::optional<uint8_t> ParseByte(std::string_view text) {
    const auto value = ParseDecimal(text, 255);
    if (!value) return std::nullopt;
    return static_cast<uint8_t>(*value);
}

// Each case parses before it writes, so a refused text leaves the image as it was; an empty return
// means the text was taken.
std::string ApplySetting(TModuleConfig& config, Setting s, std::string_view text) {
    switch (s) {
    case Setting::Address: {
        const auto value = ParseByte(text);
        if (!value) return Refused(s, text, Tr("dx::ops", "není adresa v rozsahu 0 až 255"));
        config.Address = *value;
        return {};
    }
    case Setting::Speed: {
        // The register stores the speed's index in kSpeedTable, not the baud rate: text equal to
        // entry i stores i. Bad digits, values above 1,000,000 and unlisted speeds all reach the
        // same refusal, which lists the table.
        const auto speed = ParseDecimal(text, 1'000'000);
        for (size_t i = 0; speed && i < kSpeedTable.size(); ++i) {
            if (static_cast<uint64_t>(kSpeedTable[i]) == *speed) {
                config.SpeedCode = static_cast<uint8_t>(i);
                return {};
            }
        }
        std::string list;
        for (const int32_t v : kSpeedTable)
            list += (list.empty() ? "" : ", ") + std::to_string(v);
        return Refused(s, text, Fill(Tr("dx::ops", "není rychlost z tabulky (%1)"), {list}));
    }
    case Setting::Protocol: {
        auto p = PositionIn(kProtocolKeys, text);
        // "qlink-2" is accepted as another spelling of position 0.
        if (!p && text == "qlink-2") p = 0;
        if (!p) return Refused(s, text, Tr("dx::ops", "není protokol (qlink2, modbus)"));
        config.Protocol = *p;
        return {};
    }
    case Setting::Parity: {
        const auto p = PositionIn(kParityKeys, text);
        if (!p) return Refused(s, text, Tr("dx::ops", "není parita (even, odd, none)"));
        config.Parity = *p;
        return {};
    }
    case Setting::DinNegation:
    case Setting::DoutNegation:
    case Setting::PowerOn: {
        const auto bits = ParseBits(text);
        if (!bits)
            return Refused(s, text, Tr("dx::ops", "nejsou čtyři znaky 0 nebo 1 (například 0101)"));
        uint8_t& reg = FirstOfGroup(config, s);
        // Only the low nibble is replaced: a register at 0xA3 with text "1010" (value 5) becomes
        // 0xA5.
        reg = static_cast<uint8_t>((reg & ~kLowNibble) | *bits);
        return {};
    }
    case Setting::Validity: {
        // "off" disables validity but keeps the stored period.
        if (text == "off") {
            config.ValidityEnabled = 0;
            return {};
        }
        const auto value = ParseByte(text);
        if (!value) return Refused(s, text, Tr("dx::ops", "není doba 1 až 255 s, 0 ani off"));
        // 0 also disables and keeps the old period; 1 to 255 enables and stores the period, so
        // "30" gives enabled 1 and period 30.
        config.ValidityEnabled = *value != 0 ? 1 : 0;
        if (*value != 0) config.ValidityPeriod = *value;
        return {};
    }
    }
    // Reached only for a Setting value outside the enumerators.
    return Refused(s, text, Tr("dx::ops", "nelze nastavit"));
}

std::string SettingText(const TModuleConfig& config, Setting s) {
    switch (s) {
    case Setting::Address:
        return std::to_string(config.Address);
    // A code past the end of its table comes out as the bare number, so an unexpected register
    // value is still visible.
    case Setting::Speed:
        return config.SpeedCode < kSpeedTable.size() ? std::to_string(kSpeedTable[config.SpeedCode])
                                                     : std::to_string(config.SpeedCode);
    case Setting::Protocol:
        return config.Protocol < kProtocolKeys.size() ? kProtocolKeys[config.Protocol]
                                                      : std::to_string(config.Protocol);
    case Setting::Parity:
        return config.Parity < kParityKeys.size() ? kParityKeys[config.Parity]
                                                  : std::to_string(config.Parity);
    case Setting::DinNegation:
    case Setting::DoutNegation:
    case Setting::PowerOn:
        return BitsText(FirstOfGroup(config, s));
    case Setting::Validity:
        // Shows only the low byte of the period; a disabled validity reads "off" whatever period
        // is kept.
        return config.ValidityEnabled != 0 ? std::to_string(config.ValidityPeriod & 0xFF) : "off";
    }
    return {};
}

// Address and the line bits have no separate person-facing form and fall through to SettingText.
// Codes outside a table get the translated prefix followed by the number.
std::string SettingDisplay(const TModuleConfig& config, Setting s) {
    const auto unknown = [](unsigned v) {
        return Tr("dx::ops", "neznámá hodnota ") + std::to_string(v);
    };
    switch (s) {
    case Setting::Speed:
        return config.SpeedCode < kSpeedTable.size()
                   ? std::to_string(kSpeedTable[config.SpeedCode]) + " Bd"
                   : unknown(config.SpeedCode);
    case Setting::Protocol:
        return config.Protocol < kProtocolNames.size() ? kProtocolNames[config.Protocol]
                                                       : unknown(config.Protocol);
    case Setting::Parity:
        return config.Parity < kParityNames.size() ? Tr("dx", kParityNames[config.Parity])
                                                   : unknown(config.Parity);
    case Setting::Validity:
        return config.ValidityEnabled != 0 ? std::to_string(config.ValidityPeriod & 0xFF) + " s"
                                           : Tr("dx::ops", "vypnuta");
    default:
        return SettingText(config, s);
    }
}

namespace {

// Gives the register a command-line word changes; each line setting names its group's first
// register, the same one FirstOfGroup writes.
uint8_t RegisterOfAlias(Setting s) {
    switch (s) {
    case Setting::Address:
        return reg::Address;
    case Setting::Speed:
        return reg::SpeedCode;
    case Setting::Protocol:
        return reg::Protocol;
    case Setting::Parity:
        return reg::Parity;
    case Setting::DinNegation:
        return reg::kDinNegation[0];
    case Setting::DoutNegation:
        return reg::kDoutNegation[0];
    case Setting::PowerOn:
        return reg::kDoutInitialState[0];
    case Setting::Validity:
        return reg::ValidityPeriod;
    }
    return 0;
}

} // namespace

ConfigGroup Assignment::group() const {
    return key ? key->group : InfoOf(*alias).group;
}

uint8_t Assignment::reg() const {
    return key ? key->reg : RegisterOfAlias(*alias);
}

uint8_t Assignment::mask() const {
    // A file key with bit 0 or above changes only that bit (bit 2 gives 0x04); a negative bit
    // means the whole register.
    if (key) return key->bit >= 0 ? static_cast<uint8_t>(1u << key->bit) : 0xFF;
    switch (*alias) {
    case Setting::DinNegation:
    case Setting::DoutNegation:
    case Setting::PowerOn:
        // Line-setting aliases change only the low nibble, because ApplySetting keeps the upper
        // bits.
        return kLowNibble;
    default:
        return 0xFF;
    }
}

// Splits at the first '=', so the value may itself contain '='. "speed=" gives an empty value,
// which ParseDecimal refuses.
std::string ParseAssignment(std::string_view pair, Assignment& out) {
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos)
        return Fill(Tr("dx::ops", "%1 není KLÍČ=HODNOTA"), {Quoted(pair)});
    const std::string_view name = pair.substr(0, eq);
    out = Assignment{};
    out.value = std::string(pair.substr(eq + 1));
    // The value is checked by applying it to this scratch image, so no caller's configuration
    // changes here.
    TModuleConfig scratch;
    // File keys are tried before the older words, so a name that is both resolves as the file key.
    if (const FileKey* k = FindFileKey(name)) {
        out.key = k;
        out.name = k->name;
        return ApplyFileValue(scratch, *k, out.value);
    }
    if (const auto s = SettingOfKey(name)) {
        out.alias = s;
        out.name = std::string(name);
        return ApplySetting(scratch, *s, out.value);
    }
    return Fill(Tr("dx::ops", "neznámý klíč %1"), {Quoted(name)});
}

// The returned text is not used here; the value is expected to have passed ParseAssignment, which
// ran the same apply on a scratch image.
void ApplyAssignment(TModuleConfig& config, const Assignment& a) {
    if (a.key)
        ApplyFileValue(config, *a.key, a.value);
    else
        ApplySetting(config, *a.alias, a.value);
}

} // namespace dx::ops
