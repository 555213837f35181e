#include "SaveFailure.h"

namespace dx {

std::string FileErrorReason(const std::error_code& error) {
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return "přístup odepřen";
    if (error == std::errc::no_space_on_device) return "disk je plný";
    if (error == std::errc::read_only_file_system) return "disk je určen jen pro čtení";
    if (error == std::errc::file_too_large) return "soubor je příliš velký";
    return error.message();
}

std::string SaveFailureText(const SaveResult& result) {
    return "Nastavení programu nelze uložit do souboru\n" + result.file.string() +
           "\n\nDůvod: " + FileErrorReason(result.error) + ".";
}

} // namespace dx
