#include "SystemErrorText.h"

#include <cerrno>

namespace dx {
namespace {

struct Reason {
    std::errc error;
    const char* text;
};

// The errors reading, writing, replacing or linking a file can meet, in the user's words.
constexpr Reason kReasons[] = {
    {std::errc::permission_denied, "přístup odepřen"},
    {std::errc::operation_not_permitted, "přístup odepřen"},
    {std::errc::no_space_on_device, "disk je plný"},
    {std::errc::read_only_file_system, "disk je určen jen pro čtení"},
    {std::errc::file_too_large, "soubor je příliš velký"},
    {std::errc::invalid_argument, "v cestě souboru není obyčejný soubor"},
    {std::errc::no_such_device_or_address, "v cestě souboru není obyčejný soubor"},
    {std::errc::is_a_directory, "v cestě souboru je složka"},
    {std::errc::not_a_directory, "část cesty k souboru není složka"},
    {std::errc::no_such_file_or_directory, "složka pro soubor neexistuje"},
    {std::errc::filename_too_long, "cesta k souboru je příliš dlouhá"},
    {std::errc::too_many_symbolic_link_levels, "cesta k souboru má příliš mnoho odkazů"},
    {std::errc::io_error, "chyba čtení nebo zápisu na disku"},
    {std::errc::device_or_resource_busy, "soubor používá jiný program"},
    {std::errc::text_file_busy, "soubor používá jiný program"},
    {std::errc::too_many_files_open, "program má otevřeno příliš mnoho souborů"},
    {std::errc::too_many_files_open_in_system, "systém má otevřeno příliš mnoho souborů"},
    {std::errc::not_enough_memory, "nedostatek paměti"},
    {std::errc::operation_not_supported, "souborový systém tento zápis nedovoluje"},
    {std::errc::file_exists, "soubor tohoto jména už existuje"},
    {std::errc::cross_device_link, "cíl leží na jiném disku"},
    {std::errc::no_such_device, "zařízení neexistuje"},
    {std::errc::resource_unavailable_try_again, "prostředek je dočasně nedostupný"},
    {std::errc::interrupted, "operace byla přerušena"},
    {std::errc::broken_pipe, "druhá strana spojení skončila"},
    {std::errc::directory_not_empty, "složka není prázdná"},
    {std::errc::value_too_large, "hodnota je příliš velká"},
};

} // namespace

std::string SystemErrorText(const std::error_code& error) {
    const bool system =
        error.category() == std::system_category() || error.category() == std::generic_category();
    // The program's own refusals (AtomicFile's, say) speak Czech already.
    if (!system) return error.message();
    for (const auto& r : kReasons)
        if (error == r.error) return r.text;
    // The disk quota has no portable name: the system's own number.
    if (error.value() == EDQUOT) return "byla překročena disková kvóta";
    return error.message();
}

} // namespace dx
