#include "Identification.h"

#include "Cp1250.h"
#include "IniInteger.h"

namespace dx {
namespace {

std::string Chars(const TIdentChars& c) {
    return std::string(c.begin(), c.end());
}

} // namespace

std::string IdentificationName(const TIdentChars& name1, const TIdentChars& name2,
                               const TIdentChars& version) {
    return Cp1250ToUtf8(Chars(name1) + Chars(name2) + " v." + Chars(version));
}

uint16_t FirmwareNumber(const TIdentChars& version) {
    const std::string digits{static_cast<char>(version[0]), static_cast<char>(version[2]),
                             static_cast<char>(version[3])};
    // Decimal only: a "$" or "0x" among the characters makes no version number.
    return static_cast<uint16_t>(ParseDecimal32(digits).value_or(0));
}

} // namespace dx
