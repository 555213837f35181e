#include "SaveFailure.h"

#include <cerrno>

#include "Tr.h"

namespace dx {
namespace {

struct Reason {
    std::errc error;
    const char* text;
};

// The errors a save can meet, in the user's words.
constexpr Reason kReasons[] = {
    {std::errc::permission_denied, DX_TR_NOOP("dx::SaveFailure", "přístup odepřen")},
    {std::errc::operation_not_permitted, DX_TR_NOOP("dx::SaveFailure", "přístup odepřen")},
    {std::errc::no_space_on_device, DX_TR_NOOP("dx::SaveFailure", "disk je plný")},
    {std::errc::read_only_file_system,
     DX_TR_NOOP("dx::SaveFailure", "disk je určen jen pro čtení")},
    {std::errc::file_too_large, DX_TR_NOOP("dx::SaveFailure", "soubor je příliš velký")},
    {std::errc::invalid_argument,
     DX_TR_NOOP("dx::SaveFailure", "v cestě souboru není obyčejný soubor")},
    {std::errc::no_such_device_or_address,
     DX_TR_NOOP("dx::SaveFailure", "v cestě souboru není obyčejný soubor")},
    {std::errc::is_a_directory, DX_TR_NOOP("dx::SaveFailure", "v cestě souboru je složka")},
    {std::errc::not_a_directory, DX_TR_NOOP("dx::SaveFailure", "část cesty k souboru není složka")},
    {std::errc::no_such_file_or_directory,
     DX_TR_NOOP("dx::SaveFailure", "složka pro soubor neexistuje")},
    {std::errc::filename_too_long,
     DX_TR_NOOP("dx::SaveFailure", "cesta k souboru je příliš dlouhá")},
    {std::errc::too_many_symbolic_link_levels,
     DX_TR_NOOP("dx::SaveFailure", "cesta k souboru má příliš mnoho odkazů")},
    {std::errc::io_error, DX_TR_NOOP("dx::SaveFailure", "chyba čtení nebo zápisu na disku")},
    {std::errc::device_or_resource_busy,
     DX_TR_NOOP("dx::SaveFailure", "soubor používá jiný program")},
    {std::errc::text_file_busy, DX_TR_NOOP("dx::SaveFailure", "soubor používá jiný program")},
    {std::errc::too_many_files_open,
     DX_TR_NOOP("dx::SaveFailure", "program má otevřeno příliš mnoho souborů")},
    {std::errc::too_many_files_open_in_system,
     DX_TR_NOOP("dx::SaveFailure", "systém má otevřeno příliš mnoho souborů")},
    {std::errc::not_enough_memory, DX_TR_NOOP("dx::SaveFailure", "nedostatek paměti")},
    {std::errc::operation_not_supported,
     DX_TR_NOOP("dx::SaveFailure", "souborový systém tento zápis nedovoluje")},
};

} // namespace

std::string FileErrorReason(const std::error_code& error) {
    for (const auto& r : kReasons)
        if (error == r.error) return Tr("dx::SaveFailure", r.text);
    // The disk quota has no portable name: the system's own number.
    if (error.value() == EDQUOT &&
        (error.category() == std::system_category() || error.category() == std::generic_category()))
        return Tr("dx::SaveFailure", "byla překročena disková kvóta");
    const std::string message = error.message(); // the refusals of AtomicFile are marked
    return Tr("dx::AtomicFile", message.c_str());
}

std::string SaveFailureText(const SaveResult& result) {
    return Fill(
        Tr("dx::SaveFailure", "Nastavení programu nelze uložit do souboru\n%1\n\nDůvod: %2."),
        {result.file.string(), FileErrorReason(result.error)});
}

} // namespace dx
