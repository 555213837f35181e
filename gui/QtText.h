// The program's texts are UTF-8 in the core and QString in the windows.
#pragma once

#include <QString>
#include <string>

namespace dx {

inline QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}
inline std::string S(const QString& text) {
    return text.toStdString();
}

} // namespace dx
