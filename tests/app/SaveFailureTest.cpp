// The Czech reason given for a settings file that cannot be written.
#include <cerrno>
#include <gtest/gtest.h>

#include "SaveFailure.h"

namespace dx {
namespace {

// Each case is checked twice: once through make_error_code, which uses the generic category, and
// once as the same number under system_category. FileErrorReason must therefore map the value
// whatever its category. EDQUOT has no std::errc name, so it is cast from the POSIX macro of
// <cerrno>.
TEST(SaveFailure, CommonReasonsHaveCzechWords) {
    const struct {
        std::errc error;
        const char* reason;
    } cases[] = {
        {std::errc::permission_denied, "přístup odepřen"},
        {std::errc::operation_not_permitted, "přístup odepřen"},
        {std::errc::no_space_on_device, "disk je plný"},
        {std::errc::read_only_file_system, "disk je určen jen pro čtení"},
        {std::errc::file_too_large, "soubor je příliš velký"},
        {std::errc::invalid_argument, "v cestě souboru není obyčejný soubor"},
        {std::errc::is_a_directory, "v cestě souboru je složka"},
        {std::errc::not_a_directory, "část cesty k souboru není složka"},
        {std::errc::no_such_file_or_directory, "složka pro soubor neexistuje"},
        {static_cast<std::errc>(EDQUOT), "byla překročena disková kvóta"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileErrorReason(std::make_error_code(c.error)), c.reason);
        // The system's own codes mean the same.
        EXPECT_EQ(
            FileErrorReason(std::error_code(static_cast<int>(c.error), std::system_category())),
            c.reason);
    }
}

// connection_reset is not one of the mapped errors, so the result must equal error.message()
// exactly, with no Czech wording.
TEST(SaveFailure, OtherReasonsInTheSystemsText) {
    // An error no save meets: only then the system's own text.
    const auto error = std::make_error_code(std::errc::connection_reset);
    EXPECT_EQ(FileErrorReason(error), error.message());
}

// The expected layout is the fixed sentence, a newline, the path alone on its line, a blank line,
// then "Důvod: " with the reason and a closing full stop.
TEST(SaveFailure, MessageNamesTheFileAndTheReason) {
    const SaveResult result{"/opt/dx/W_dx610.ini",
                            std::make_error_code(std::errc::read_only_file_system)};
    EXPECT_EQ(SaveFailureText(result),
              "Nastavení programu nelze uložit do souboru\n/opt/dx/W_dx610.ini\n\nDůvod: disk je "
              "určen jen pro čtení.");
}

} // namespace
} // namespace dx
