/*
 * Gives the digit a live dialog shows for one bit.
 */
#include "BitText.h"

namespace dx {

QString BitText(uint8_t byte, unsigned position) {
    if (position > 7) return QStringLiteral("0");
    return (byte >> position) & 1u ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace dx
