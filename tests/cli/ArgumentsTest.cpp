// The settings as text: what each is taken as, how it is written back, and what is refused.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ConfigValues.h"
#include "SafeText.h"

namespace dxtest {
namespace {

using namespace dx::ops;

// A null canonical means the text must be refused. Otherwise canonical is what SettingText must
// give back after applying, which may differ from the input: "qlink-2" comes back as "qlink2" and
// validity "0" as "off".
struct ValueCase {
    const char* key;
    const char* text;
    const char* canonical; // nullptr: refused
};

const ValueCase kValues[] = {
    {"address", "0", "0"},
    {"address", "255", "255"},
    {"address", "0x10", nullptr}, // decimal only, as the dialogs and the file take it
    {"address", "$10", nullptr},
    {"speed", "0x2580", nullptr},
    {"address", "256", nullptr},
    {"address", "-1", nullptr},
    {"address", "", nullptr},
    {"speed", "600", "600"},
    {"speed", "115200", "115200"},
    {"speed", "9601", nullptr},
    {"protocol", "qlink2", "qlink2"},
    {"protocol", "qlink-2", "qlink2"},
    {"protocol", "modbus", "modbus"},
    {"protocol", "Modbus", nullptr},
    {"parity", "none", "none"},
    {"parity", "odd", "odd"},
    {"parity", "žádná", nullptr},
    {"din-negation", "0101", "0101"},
    {"power-on", "1111", "1111"},
    {"dout-negation", "01x1", nullptr},
    {"dout-negation", "01011", nullptr},
    {"validity", "30", "30"},
    {"validity", "off", "off"},
    {"validity", "0", "off"},
    {"validity", "256", nullptr},
};

// Accepted text must return an empty reason and round-trip to canonical. For refused text, rfind
// at position 0 acts as a prefix test, so the reason must start with the key and ": ". The config
// must also still equal an untouched default copy, so a refusal changes nothing.
TEST(ConfigValues, EachSettingTakesItsTextAndWritesItBack) {
    for (const ValueCase& c : kValues) {
        const auto setting = SettingOfKey(c.key);
        ASSERT_TRUE(setting) << c.key;
        dx::TModuleConfig config;
        const dx::TModuleConfig before = config;
        const std::string why = ApplySetting(config, *setting, c.text);
        if (c.canonical) {
            EXPECT_EQ(why, "") << c.key << "=" << c.text;
            EXPECT_EQ(SettingText(config, *setting), c.canonical) << c.key << "=" << c.text;
        } else {
            EXPECT_EQ(why.rfind(std::string(c.key) + ": ", 0), 0u) << why;
            EXPECT_EQ(config, before) << c.key << "=" << c.text;
        }
    }
}

// With the register at 0xF0 and "1000", the first character maps to DIN0, the lowest bit. The
// result is 0xF1: only the low four bits are replaced and the upper four stay set.
TEST(ConfigValues, LineBitsKeepTheRegistersUpperBits) {
    dx::TModuleConfig config;
    config.DinNegation[0] = 0xF0;
    ASSERT_EQ(ApplySetting(config, Setting::DinNegation, "1000"), "");
    EXPECT_EQ(config.DinNegation[0], 0xF1); // "1000": DIN0 only
}

// Printable escapes ESC, tab, CR, DEL and any byte that is not valid UTF-8 as \xNN in upper-case
// hex, and passes valid UTF-8 letters through. In "k\xF8\xED\x64" only the two invalid bytes are
// escaped, and 0x64 prints as plain 'd'. The C1 control U+009B is valid UTF-8, yet both of its
// bytes are escaped. For every input, JsonLine must still yield a line the JSON parser accepts.
TEST(SafeText, ControlCharactersAndBadBytesNeverReachATerminalOrBreakJson) {
    struct Case {
        const char* in;
        const char* printed;
    };
    const Case cases[] = {
        {"DX-612   v.3.00", "DX-612   v.3.00"},
        {"Připojen modul", "Připojen modul"},
        {"\x1B[2JDX-612", "\\x1B[2JDX-612"},
        {"a\tb\rc\x7F", "a\\x09b\\x0Dc\\x7F"},
        {"k\xF8\xED\x64", "k\\xF8\\xEDd"}, // ISO-8859-2, not UTF-8
        {"\xC2\x9B"
         "1m",
         "\\xC2\\x9B1m"}, // C1 control CSI in UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dx::cli::Printable(c.in), c.printed) << c.in;
        const std::string line = dx::cli::JsonLine({{"name", c.in}});
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    }
    // With true as the second argument, a newline passes through unescaped.
    EXPECT_EQ(dx::cli::Printable("a\nb", true), "a\nb");
    EXPECT_EQ(dx::cli::LocaleToUtf8("poznámka"), "poznámka");
}

} // namespace
} // namespace dxtest
