/*
 * Turns an error code into the short Czech reason the program shows. Codes of the system or
 * generic category are looked up in a fixed table of errno conditions, with the disk quota checked
 * by its raw number, and any other code keeps its own message. The table's texts are marked with
 * DX_TR_NOOP for the translation tools and are returned here as written.
 */
#include "SystemErrorText.h"

#include <cerrno>

#include "TrMark.h"

namespace dx {
namespace {

// One table row: the portable condition and the text given for it; several conditions share one
// text.
struct Reason {
    std::errc error;
    // A pointer to a string literal, so the table can stay constexpr.
    const char* text;
};

// The errors reading, writing, replacing or linking a file can meet, in the user's words
// (Czech; translations/SystemErrorTr.h gives them in the program's language).
constexpr Reason kReasons[] = {
    {std::errc::permission_denied, DX_TR_NOOP("dx::SystemErrorText", "přístup odepřen")},
    {std::errc::operation_not_permitted, DX_TR_NOOP("dx::SystemErrorText", "přístup odepřen")},
    {std::errc::no_space_on_device, DX_TR_NOOP("dx::SystemErrorText", "disk je plný")},
    {std::errc::read_only_file_system,
     DX_TR_NOOP("dx::SystemErrorText", "disk je určen jen pro čtení")},
    {std::errc::file_too_large, DX_TR_NOOP("dx::SystemErrorText", "soubor je příliš velký")},
    {std::errc::invalid_argument,
     DX_TR_NOOP("dx::SystemErrorText", "v cestě souboru není obyčejný soubor")},
    {std::errc::no_such_device_or_address,
     DX_TR_NOOP("dx::SystemErrorText", "v cestě souboru není obyčejný soubor")},
    {std::errc::is_a_directory, DX_TR_NOOP("dx::SystemErrorText", "v cestě souboru je složka")},
    {std::errc::not_a_directory,
     DX_TR_NOOP("dx::SystemErrorText", "část cesty k souboru není složka")},
    {std::errc::no_such_file_or_directory,
     DX_TR_NOOP("dx::SystemErrorText", "složka pro soubor neexistuje")},
    {std::errc::filename_too_long,
     DX_TR_NOOP("dx::SystemErrorText", "cesta k souboru je příliš dlouhá")},
    {std::errc::too_many_symbolic_link_levels,
     DX_TR_NOOP("dx::SystemErrorText", "cesta k souboru má příliš mnoho odkazů")},
    {std::errc::io_error, DX_TR_NOOP("dx::SystemErrorText", "chyba čtení nebo zápisu na disku")},
    {std::errc::device_or_resource_busy,
     DX_TR_NOOP("dx::SystemErrorText", "soubor používá jiný program")},
    {std::errc::text_file_busy, DX_TR_NOOP("dx::SystemErrorText", "soubor používá jiný program")},
    {std::errc::too_many_files_open,
     DX_TR_NOOP("dx::SystemErrorText", "program má otevřeno příliš mnoho souborů")},
    {std::errc::too_many_files_open_in_system,
     DX_TR_NOOP("dx::SystemErrorText", "systém má otevřeno příliš mnoho souborů")},
    {std::errc::not_enough_memory, DX_TR_NOOP("dx::SystemErrorText", "nedostatek paměti")},
    {std::errc::operation_not_supported,
     DX_TR_NOOP("dx::SystemErrorText", "souborový systém tento zápis nedovoluje")},
    {std::errc::file_exists, DX_TR_NOOP("dx::SystemErrorText", "soubor tohoto jména už existuje")},
    {std::errc::cross_device_link, DX_TR_NOOP("dx::SystemErrorText", "cíl leží na jiném disku")},
    {std::errc::no_such_device, DX_TR_NOOP("dx::SystemErrorText", "zařízení neexistuje")},
    {std::errc::resource_unavailable_try_again,
     DX_TR_NOOP("dx::SystemErrorText", "prostředek je dočasně nedostupný")},
    {std::errc::interrupted, DX_TR_NOOP("dx::SystemErrorText", "operace byla přerušena")},
    {std::errc::broken_pipe, DX_TR_NOOP("dx::SystemErrorText", "druhá strana spojení skončila")},
    {std::errc::directory_not_empty, DX_TR_NOOP("dx::SystemErrorText", "složka není prázdná")},
    {std::errc::value_too_large, DX_TR_NOOP("dx::SystemErrorText", "hodnota je příliš velká")},
    // A standard stream the program was started without (taken by a read-only /dev/null).
    {std::errc::bad_file_descriptor, DX_TR_NOOP("dx::SystemErrorText", "výstup je zavřený")},
    // The gateway's socket and the LAN converter's.
    {std::errc::address_in_use, DX_TR_NOOP("dx::SystemErrorText", "adresa už je používána")},
    {std::errc::address_not_available,
     DX_TR_NOOP("dx::SystemErrorText", "adresa na tomto počítači není")},
    {std::errc::connection_refused, DX_TR_NOOP("dx::SystemErrorText", "spojení bylo odmítnuto")},
    {std::errc::network_unreachable, DX_TR_NOOP("dx::SystemErrorText", "síť je nedostupná")},
    {std::errc::host_unreachable, DX_TR_NOOP("dx::SystemErrorText", "počítač je nedostupný")},
    {std::errc::timed_out, DX_TR_NOOP("dx::SystemErrorText", "vypršel časový limit")},
    {std::errc::message_size, DX_TR_NOOP("dx::SystemErrorText", "zpráva je příliš dlouhá")},
};

} // namespace

// For example, writing to a full disk gives ENOSPC in the system category, which matches
// no_space_on_device and yields that row's text; an errno that appears in no row reaches the last
// line instead.
std::string SystemErrorText(const std::error_code& error) {
    // Only these two categories hold errno values; a code of any other category is shown by its
    // own message untouched.
    const bool system =
        error.category() == std::system_category() || error.category() == std::generic_category();
    // The program's own refusals (AtomicFile's, say) speak Czech already.
    if (!system) return error.message();
    // Comparing a code with an errc goes through the category's equivalence, so a system_category
    // errno matches the same condition as a generic one; rows are tried in order and the first
    // match wins.
    for (const auto& r : kReasons)
        if (error == r.error) return r.text;
    // The disk quota has no portable name: the system's own number.
    if (error.value() == EDQUOT)
        return DX_TR_NOOP("dx::SystemErrorText", "byla překročena disková kvóta");
    // Any other system error gets the library's own text for it, not a text from this table.
    return error.message();
}

} // namespace dx
