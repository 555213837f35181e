/*
 * Converts between an address list written as text and a sorted, duplicate-free byte vector, and
 * keeps two such lists in the settings file's "Přehled linky" section. Parsing splits the text at
 * commas and takes each item as one address or a low-high range, collecting the addresses in a
 * std::set. Formatting sorts the addresses, removes duplicates and writes runs of three or more as
 * ranges. Loading and saving go through IniDocument with CP1250 section and key names. A save
 * rereads the file under FolderLock, changes only its one key and replaces the file in one step.
 */
#include "AddressList.h"

#include <algorithm>
#include <set>

#include "AtomicFile.h"
#include "ConfigValues.h"
#include "Cp1250.h"
#include "IniDocument.h"
#include "Tr.h"

namespace dx::ops {
namespace {

constexpr const char* kSection = "Přehled linky";
constexpr const char* kOverviewKey = "Adresy";
constexpr const char* kLastScanKey = "Vyhledané adresy";

// Only blanks and tabs are trimmed.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

const char* KeyOf(LineList which) {
    return which == LineList::Overview ? kOverviewKey : kLastScanKey;
}

} // namespace

std::optional<std::vector<uint8_t>> ParseAddressList(std::string_view text, std::string& why) {
    std::set<uint8_t> found;
    // A wholly blank text gets its own message, apart from the one for an empty item inside a
    // list.
    if (Trimmed(text).empty()) {
        why = Tr("dx::ops::AddressList", "seznam adres je prázdný");
        return std::nullopt;
    }
    size_t from = 0;
    // Looping while from <= size means a trailing comma yields a final empty item, so "1," is
    // refused rather than read as "1".
    while (from <= text.size()) {
        // With no further comma, the item runs to the end of the text; for "1-3, 8" the items are
        // "1-3" and "8".
        const size_t comma = std::min(text.find(',', from), text.size());
        const std::string_view item = Trimmed(text.substr(from, comma - from));
        from = comma + 1;
        if (item.empty()) {
            why = Fill(Tr("dx::ops::AddressList", "prázdná položka v seznamu adres %1"),
                       {Quote(text)});
            return std::nullopt;
        }
        const size_t dash = item.find('-');
        const std::string_view low = Trimmed(item.substr(0, dash));
        // Without a dash both ends are the same address, so "8" becomes the range 8 to 8.
        const std::string_view high =
            dash == std::string_view::npos ? low : Trimmed(item.substr(dash + 1));
        const auto a = ParseDecimal(low, 255);
        const auto b = ParseDecimal(high, 255);
        if (!a || !b) {
            why = Fill(Tr("dx::ops::AddressList", "%1 není adresa 0 až 255 ani rozsah 1-5"),
                       {Quote(item)});
            return std::nullopt;
        }
        if (*a > *b) {
            why = Fill(Tr("dx::ops::AddressList", "rozsah %1 jde od vyšší adresy k nižší"),
                       {Quote(item)});
            return std::nullopt;
        }
        // The 64-bit counter lets a range that ends at 255 stop after 255 instead of wrapping to
        // 0.
        for (uint64_t n = *a; n <= *b; ++n)
            found.insert(static_cast<uint8_t>(n));
        if (comma == text.size()) break;
    }
    return std::vector<uint8_t>(found.begin(), found.end());
}

std::string AddressListText(const std::vector<uint8_t>& addresses) {
    std::vector<uint8_t> sorted = addresses;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::string text;
    // Example: 1,2,3,5,6,8 becomes "1-3,5,6,8", because the run 5,6 has only two members and stays
    // two separate numbers.
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1)
            ++j;
        if (!text.empty()) text += ',';
        text += std::to_string(sorted[i]);
        if (j >= i + 2) {
            text += '-' + std::to_string(sorted[j]);
            i = j + 1;
        } else {
            ++i;
        }
    }
    return text;
}

std::vector<uint8_t> LoadLineList(const std::filesystem::path& settingsFile, LineList which) {
    const FileBytes file = ReadSmallFile(settingsFile);
    // An unreadable file, a missing key and a value that fails to parse all give an empty list;
    // the parse reason is discarded.
    if (file.error) return {};
    const auto value =
        IniDocument::Parse(file.bytes).Get(Utf8ToCp1250(kSection), Utf8ToCp1250(KeyOf(which)));
    if (!value || value->empty()) return {};
    std::string why;
    return ParseAddressList(*value, why).value_or(std::vector<uint8_t>{});
}

std::error_code SaveLineList(const std::filesystem::path& settingsFile, LineList which,
                             const std::vector<uint8_t>& addresses) {
    std::error_code ec;
    // Any error from creating the folder is not returned here.
    if (settingsFile.has_parent_path() && !std::filesystem::exists(settingsFile.parent_path(), ec))
        std::filesystem::create_directories(settingsFile.parent_path(), ec);
    // The lock is held until return, covering the read, the change and the replace.
    const FolderLock lock(settingsFile);
    const FileBytes old = ReadSmallFile(settingsFile);
    // A file that could not be read whole is not rewritten: its other lines would be lost.
    if (old.error) return old.error;
    IniDocument ini = IniDocument::Parse(old.bytes);
    const std::string section = Utf8ToCp1250(kSection), key = Utf8ToCp1250(KeyOf(which));
    const std::string text = AddressListText(addresses);
    // If the stored text already matches, nothing is written and the empty error code is returned.
    if (ini.Get(section, key) == text) return {};
    ini.Set(section, key, text);
    return ReplaceFile(settingsFile, ini.Serialize());
}

std::filesystem::path SettingsFileOfRecord(const TData& data) {
    // An empty path means the record was not read from a file, so the program's own settings file
    // is used.
    return data.SettingsAsRead.file.empty() ? SettingsFilePath() : data.SettingsAsRead.file;
}

} // namespace dx::ops
