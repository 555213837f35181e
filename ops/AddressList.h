// A list of module addresses as a person writes it ("1-5, 8, 12") and as the settings
// file keeps it, and the two lists the settings file keeps for the line overview: its
// own rows, and the addresses the last bus scan found.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Dekl.h"

namespace dx::ops {

// Reads "1-5,8, 12" (decimal addresses 0 to 255, ranges low to high, commas, blanks
// around items): the addresses in ascending order, each once. An empty text, an empty
// item, a range written high to low or an address out of range is refused: nullopt and
// why (in the program's language) in `why`.
std::optional<std::vector<uint8_t>> ParseAddressList(std::string_view text, std::string& why);

// The shortest form: runs of three or more consecutive addresses as ranges, "1-5,8,12".
std::string AddressListText(const std::vector<uint8_t>& addresses);

// Which list of the settings file's section "Přehled linky".
enum class LineList {
    Overview, // "Adresy": the rows of the line overview
    LastScan, // "Vyhledané adresy": the modules the last bus scan found
};

// The list as the settings file holds it; empty when the file, the section or the key is
// missing or the value cannot be read.
std::vector<uint8_t> LoadLineList(const std::filesystem::path& settingsFile, LineList which);

// Writes the list into the settings file, keeping every other line byte for byte, under
// the same lock and with the same replace-in-one-step as every save of the file.
std::error_code SaveLineList(const std::filesystem::path& settingsFile, LineList which,
                             const std::vector<uint8_t>& addresses);

// The settings file the program's record was read from, else the program's own.
std::filesystem::path SettingsFileOfRecord(const TData& data);

} // namespace dx::ops
