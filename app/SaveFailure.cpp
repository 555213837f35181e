#include "SaveFailure.h"

#include "SystemErrorText.h"

namespace dx {
std::string FileErrorReason(const std::error_code& error) {
    return SystemErrorText(error);
}

std::string SaveFailureText(const SaveResult& result) {
    return "Nastavení programu nelze uložit do souboru\n" + result.file.string() +
           "\n\nDůvod: " + FileErrorReason(result.error) + ".";
}

} // namespace dx
