/*
 * Builds the message for an unwritable settings file by filling the file's path and the system
 * reason into one translated template.
 */
#include "SaveFailure.h"

#include "SystemErrorTr.h"

#include "Tr.h"

namespace dx {
std::string FileErrorReason(const std::error_code& error) {
    return SystemErrorTr(error);
}

std::string SaveFailureText(const SaveResult& result) {
    return Fill(
        Tr("dx::SaveFailure", "Nastavení programu nelze uložit do souboru\n%1\n\nDůvod: %2."),
        {result.file.string(), FileErrorReason(result.error)});
}

} // namespace dx
