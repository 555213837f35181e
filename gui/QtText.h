// The program's texts are UTF-8 in the core and QString in the windows.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <string>

namespace dx {

inline QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}
inline std::string S(const QString& text) {
    return text.toStdString();
}

// A text shared by several windows, marked where it is defined with
// QT_TRANSLATE_NOOP("dx", ...) or DX_TR_NOOP("dx", ...), in the program's language.
inline QString Translated(const char* text) {
    return QCoreApplication::translate("dx", text);
}

} // namespace dx
