/*
 * Turns status codes into the dialogs' status-bar texts and runs one exchange with a module, using
 * a fresh zeroed word buffer that is dropped afterwards.
 */
#include "ModuleLink.h"

#include "QtText.h"

namespace dx {

QString StatusBarText(const TData& data, uint32_t status) {
    return " " + Q(StatusMessage(data.Kind, status));
}

QStringList StatusBarTexts(const TData* data) {
    // The no-connection text comes first and is returned even with no connection, so a panel is
    // always sized for it.
    QStringList texts{Translated(kNotConnectedText)};
    if (!ConnectionOpen(data)) return texts;
    // The driver's codes lie below 100; an exchange adds only the reply-length code.
    for (uint32_t code = 0; code < kStatusLoadFailed; ++code)
        texts << StatusBarText(*data, code);
    texts << StatusBarText(*data, kStatusBadReplyLength);
    return texts;
}

void Exchange(const TData& data, uint8_t address, TTransaction& t) {
    TWordBuffer response{};
    t.Address = address;
    ModuleTransaction(data.Kind, data.DriverHandle, t, response);
}

} // namespace dx
