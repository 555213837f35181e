// The value a counter's preset field stands for.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace dx {

// The low 32 bits of the whole number the text holds (optional leading blanks, an
// optional sign, decimal digits or hexadecimal ones after "$" or "0x", within the
// signed 64-bit range, nothing after), or nullopt when it holds none.
std::optional<uint32_t> PresetValue(const QString& text);

} // namespace dx
