// What every dialog that talks to a module shares: the connection test, the message
// when there is none, the status-bar form of a status code, and one exchange with the
// module under the record's interface kind and driver handle.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "Dekl.h"
#include "ModuleTransaction.h"
#include "QtText.h"

namespace dx {

inline constexpr const char* kNotConnectedText =
    QT_TRANSLATE_NOOP("dx", " Připojení k modulu není inicializováno.");

// The connection is open: a record, Connected, and a driver handle.
inline bool ConnectionOpen(const TData* data) {
    return data && data->Connected && data->DriverHandle != 0;
}

// The text of a status code as the dialogs' status bars show it: one blank, then the text.
QString StatusBarText(const TData& data, uint32_t status);

// Every text a status bar can show for a status code under the record's connection:
// the bound driver's texts (the module's own among them), the program's own codes, and
// the text for no connection. A dialog sizes its status panel for them once.
QStringList StatusBarTexts(const TData* data);

// One exchange with the module at the given address; the reply lands in t.
void Exchange(const TData& data, uint8_t address, TTransaction& t);

} // namespace dx
