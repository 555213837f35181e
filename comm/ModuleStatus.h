// The status codes a module itself answers with (the status byte of a reply), and their
// texts, which every driver's _Error gives. They share the range 1 to 99 with the
// drivers' own codes, so they keep to 1 to 9 and the drivers start above.
#pragma once

#include <array>
#include <cstdint>

namespace dx {

namespace module_status {
inline constexpr uint8_t Ok = 0;
inline constexpr uint8_t UnknownCommand = 1;  // the module has no such command
inline constexpr uint8_t UnknownObject = 2;   // the command has no such object
inline constexpr uint8_t UnknownRegister = 3; // no configuration register of that number
inline constexpr uint8_t BadValue = 4;        // a value the register or object cannot take
inline constexpr uint8_t BadRestartCode = 5;  // a restart asked for with the wrong code
} // namespace module_status

struct StatusTextEntry {
    uint8_t code;
    const char* text; // UTF-8; the drivers hand it out in Windows-1250
};

inline constexpr std::array<StatusTextEntry, 5> kModuleStatusTexts{{
    {module_status::UnknownCommand, "modul nezná zaslaný příkaz"},
    {module_status::UnknownObject, "modul nezná zadaný objekt"},
    {module_status::UnknownRegister, "modul nemá zadaný konfigurační registr"},
    {module_status::BadValue, "modul odmítl zadanou hodnotu"},
    {module_status::BadRestartCode, "modul odmítl restart: chybný kód restartu"},
}};

// The named bits of the status register; every other bit has no name.
struct StatusBitEntry {
    uint8_t bit;
    const char* name;
};
inline constexpr std::array<StatusBitEntry, 5> kStatusBitNames{{
    {1, "FN"},
    {2, "PRF"},
    {4, "PWR"},
    {5, "RST"},
    {6, "ERR24"},
}};

// The name of a status register bit, "---" for one without a name.
constexpr const char* StatusBitName(unsigned bit) {
    for (const StatusBitEntry& e : kStatusBitNames)
        if (e.bit == bit) return e.name;
    return "---";
}

} // namespace dx
