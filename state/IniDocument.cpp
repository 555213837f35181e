/*
 * Holds an INI file as a vector of lines without their endings, plus the single ending used to
 * write them back. Parse splits the bytes. Get and Set find a section header, then a key line
 * between that header and the next, comparing names byte by byte after Cp1250Lower. Serialize
 * joins the lines with eol_. Only lines that Set writes change, so every other line returns byte
 * for byte, apart from its ending.
 */
#include "IniDocument.h"

#include "Cp1250.h"

namespace dx {
namespace {

std::string_view Trim(std::string_view s) {
    // Only spaces and tabs count as blanks.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    // Equal length is checked first, since each byte folds to exactly one byte.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Cp1250Lower(static_cast<uint8_t>(a[i])) != Cp1250Lower(static_cast<uint8_t>(b[i])))
            return false;
    return true;
}

// The name of a "[name]" line, or nullopt when the line is not a section header.
std::optional<std::string_view> SectionName(std::string_view line) {
    const auto t = Trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    // Text after the first ']' is ignored, so "[Adresa] x" names "Adresa". A '[' with no ']' is no
    // header.
    const auto close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
    const auto t = Trim(line);
    return !t.empty() && t.front() == ';';
}

} // namespace

IniDocument IniDocument::Parse(std::string_view bytes) {
    IniDocument doc;
    size_t start = 0;
    bool first = true;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        // A last line without '\n' is still kept, and Serialize then ends it with eol_ like every
        // other line. A final '\n' adds no empty line, because start then equals the size.
        const bool terminated = end != std::string_view::npos;
        if (!terminated) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        const bool crlf = !line.empty() && line.back() == '\r';
        if (crlf) line.remove_suffix(1);
        // New lines follow the ending of the file's first line.
        if (first && terminated) doc.eol_ = crlf ? "\r\n" : "\n";
        first = false;
        doc.lines_.emplace_back(line);
        start = end + 1;
    }
    return doc;
}

std::optional<size_t> IniDocument::FindSection(std::string_view section) const {
    // The first match wins, so a later section of the same name is never seen.
    for (size_t i = 0; i < lines_.size(); ++i)
        if (auto name = SectionName(lines_[i]); name && SameName(*name, section)) return i;
    return std::nullopt;
}

size_t IniDocument::SectionEnd(size_t sectionLine) const {
    size_t i = sectionLine + 1;
    // Gives the next header's index, or lines_.size() for the last section.
    while (i < lines_.size() && !SectionName(lines_[i]))
        ++i;
    return i;
}

std::optional<size_t> IniDocument::FindKey(size_t sectionLine, std::string_view key) const {
    const size_t end = SectionEnd(sectionLine);
    for (size_t i = sectionLine + 1; i < end; ++i) {
        const std::string_view line = lines_[i];
        // Lines without '=' are skipped, and a comment line never matches even when it holds '='.
        if (IsComment(line)) continue;
        const auto eq = line.find('=');
        if (eq != std::string_view::npos && SameName(Trim(line.substr(0, eq)), key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    const auto s = FindSection(section);
    if (!s) return std::nullopt;
    const auto k = FindKey(*s, key);
    if (!k) return std::nullopt;
    const std::string_view line = lines_[*k];
    // FindKey only returns lines that hold '=', so find cannot give npos here.
    auto value = Trim(line.substr(line.find('=') + 1));
    // Windows drops one pair of quotes around a value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    // The new line has no blanks around '=' and spells the key as given, so a replaced line loses
    // its own spacing and letter case.
    std::string entry = std::string(key) + "=" + std::string(value);
    const auto s = FindSection(section);
    if (!s) {
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::move(entry));
        return;
    }
    if (const auto k = FindKey(*s, key)) {
        lines_[*k] = std::move(entry);
        return;
    }
    // After the section's last non-blank line, so blank lines between sections stay.
    size_t at = SectionEnd(*s);
    // Example: header at 0, "a=1" at 1, a blank at 2 and "[B]" at 3. SectionEnd gives 3, the loop
    // stops at 2, and the key goes in before the blank line. The bound *s + 1 keeps the insertion
    // below the header.
    while (at > *s + 1 && Trim(lines_[at - 1]).empty())
        --at;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
}

std::string IniDocument::Serialize() const {
    std::string out;
    for (const auto& line : lines_) {
        out += line;
        out += eol_;
    }
    return out;
}

} // namespace dx
