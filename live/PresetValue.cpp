#include "PresetValue.h"

#include "IniInteger.h"
#include "QtText.h"

namespace dx {

std::optional<uint32_t> PresetValue(const QString& text) {
    const auto number = ParseInteger64(S(text));
    if (!number) return std::nullopt;
    // Only the low 32 bits travel: -1 and 4294967295 send the same bytes.
    return static_cast<uint32_t>(static_cast<uint64_t>(*number));
}

} // namespace dx
