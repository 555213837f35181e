// An INI file held as its lines, so that a rewrite keeps every line the program does
// not touch (other sections, unknown keys, comments) byte for byte. Names and values
// are the file's own bytes (Windows-1250); section and key names match without regard
// to case, as Windows does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dx {

class IniDocument {
  public:
    static IniDocument Parse(std::string_view bytes);

    // The value of the first key of that name in the first section of that name,
    // with the blanks around it removed; nullopt when either is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // Replaces the key's line, or adds the key at the end of its section, or adds the
    // section at the end of the file.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    std::string Serialize() const;

  private:
    std::optional<size_t> FindSection(std::string_view section) const;
    std::optional<size_t> FindKey(size_t sectionLine, std::string_view key) const;
    size_t SectionEnd(size_t sectionLine) const;

    std::vector<std::string> lines_;
    std::string eol_ = "\r\n";
};

} // namespace dx
