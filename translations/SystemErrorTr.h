// Why a file or a device could not be used, in the program's language: the Czech words of
// state/SystemErrorText (and the program's own refusals of state/AtomicFile), translated.
#pragma once

#include <string>
#include <system_error>

#include "SystemErrorText.h"
#include "Tr.h"

namespace dx {

inline std::string SystemErrorTr(const std::error_code& error) {
    const std::string czech = SystemErrorText(error);
    const char* text = Tr("dx::SystemErrorText", czech.c_str());
    if (text == czech.c_str() || czech == text) text = Tr("dx::AtomicFile", czech.c_str());
    return text;
}

} // namespace dx
