// The connection dialog's fields as InitConnection reads them: each text turned into
// the value used, and that value written back the way the field shows it.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "LineSettings.h"

namespace dx {

// Module address: a decimal whole number, 0 when the text is none, kept to its low 8 bits.
uint8_t ModuleAddressOfText(const QString& text);

// COM port number: a decimal whole number, 1 when the text is none, kept to its low 16 bits.
uint16_t ComPortOfText(const QString& text);

// ISA base address: exactly four characters whose first three are hexadecimal digits
// (the fourth, normally "h", is not looked at); 300h for anything else.
uint16_t IsaBaseOfText(const QString& text);

// The ISA base address as the field shows it: at least three upper-case hexadecimal
// digits and "h" (768 shows as "300h").
QString IsaBaseText(uint16_t base);

// UDP port or time-out: a decimal whole number within 0 to 65535, or nullopt.
std::optional<int32_t> UdpValueOfText(const QString& text);

} // namespace dx
