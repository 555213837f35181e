/*
 * Turns the connection fields' texts into the numbers the connection uses, and turns the ISA base
 * back into field text. Decimal fields go through ParseDecimal32 and fall back to a default when
 * the text is no number.
 */
#include "ConnectionFields.h"

#include "IniInteger.h"

namespace dx {
namespace {

constexpr uint16_t kDefaultIsaBase = 0x300;

// The fields are decimal; only the settings file takes "$" and "0x".
std::optional<uint32_t> NumberOf(const QString& text) {
    return ParseDecimal32(text.toStdString());
}

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

uint8_t ModuleAddressOfText(const QString& text) {
    // Only the low byte is kept: 300 becomes 44.
    return static_cast<uint8_t>(NumberOf(text).value_or(0));
}

uint16_t ComPortOfText(const QString& text) {
    return static_cast<uint16_t>(NumberOf(text).value_or(1));
}

uint16_t IsaBaseOfText(const QString& text) {
    if (text.size() != 4) return kDefaultIsaBase;
    const QString digits = text.left(3);
    for (QChar c : digits)
        if (!IsHexDigit(c)) return kDefaultIsaBase;
    // Example: "300h" keeps "300", which parses as hexadecimal 0x300, that is 768.
    return static_cast<uint16_t>(digits.toUInt(nullptr, 16));
}

QString IsaBaseText(uint16_t base) {
    // Padded to three hex digits and upper-cased: 768 gives "300h" and 26 gives "01Ah".
    return QString("%1").arg(base, 3, 16, QChar(u'0')).toUpper() + "h";
}

std::optional<int32_t> UdpValueOfText(const QString& text) {
    const auto number = NumberOf(text);
    if (!number) return std::nullopt;
    const auto value = static_cast<int32_t>(*number);
    if (value < 0 || value > 65535) return std::nullopt;
    return value;
}

} // namespace dx
