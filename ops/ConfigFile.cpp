/*
 * Converts a module's configuration image to and from an INI-style text file, and compares two
 * images register by register. The kPlaces table drives every part. FormatConfigFile walks it to
 * write sections and keys. ParseConfigFile first splits the bytes into a map of lower-cased
 * "section.key" entries, then walks the same table through a Reader that marks each entry it takes
 * and keeps only the first failure; any entry still unmarked at the end is refused. MakeFileKeys,
 * ApplyFileValue, FileValueText and CompareKeys expose the table as single keys, with each bit
 * register split into four one-bit keys. UnsavableReason formats a file and parses the result
 * again, so the writer and the reader must stay in step.
 */
#include "ConfigFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>

#include "AtomicFile.h"
#include "CommandCodes.h"
#include "LineSettings.h"
#include "QuotedText.h"
#include "RegisterGroup.h"
#include "SystemErrorTr.h"
#include "Tr.h"
#include "Utf8.h"

namespace dx::ops {
namespace {

// How one register stands in the file: the first element of each bit group as four
// keys of one bit each (the lines the program's windows show), every other register
// as one number.
enum class Shape { Address, Speed, Parity, Protocol, Bits, Byte, Validity };

// One row of the layout table. PlaceOf and KeysOfRegister look rows up by reg, and PlaceOf returns
// only the first row that matches.
struct RegisterPlace {
    uint8_t reg;
    const char* section;
    const char* key; // for Bits: the prefix of the four keys ("DIN" gives DIN0..DIN3)
    // Picks how ValueOf parses the text, how TextOf and FormatConfigFile write it, and which
    // WhyNot message explains a rejected value.
    Shape shape;
    const char* label; // Czech, for the comparison table
};

// In the order the groups are written.
constexpr RegisterPlace kPlaces[] = {
    {reg::Address, "communication", "address", Shape::Address,
     DX_TR_NOOP("dx::ConfigFile", "Adresa modulu")},
    {reg::SpeedCode, "communication", "speed", Shape::Speed,
     DX_TR_NOOP("dx::ConfigFile", "Komunikační rychlost")},
    {reg::Parity, "communication", "parity", Shape::Parity, DX_TR_NOOP("dx::ConfigFile", "Parita")},
    {reg::Protocol, "communication", "protocol", Shape::Protocol,
     DX_TR_NOOP("dx::ConfigFile", "Komunikační protokol")},
    {reg::kDinNegation[0], "input-negation", "DIN", Shape::Bits,
     DX_TR_NOOP("dx::ConfigFile", "Negace DIN")},
    {reg::kDinNegation[1], "input-negation", "reg36", Shape::Byte,
     DX_TR_NOOP("dx::ConfigFile", "Negace DIN, registr 36")},
    {reg::kDinNegation[2], "input-negation", "reg39", Shape::Byte,
     DX_TR_NOOP("dx::ConfigFile", "Negace DIN, registr 39")},
    {reg::kDinNegation[3], "input-negation", "reg42", Shape::Byte,
     DX_TR_NOOP("dx::ConfigFile", "Negace DIN, registr 42")},
    {reg::kDoutNegation[0], "output-negation", "DOUT", Shape::Bits,
     DX_TR_NOOP("dx::ConfigFile", "Negace DOUT")},
    {reg::kDoutNegation[1], "output-negation", "reg37", Shape::Byte,
     DX_TR_NOOP("dx::ConfigFile", "Negace DOUT, registr 37")},
    {reg::kDoutNegation[2], "output-negation", "reg40", Shape::Byte,
     DX_TR_NOOP("dx::ConfigFile", "Negace DOUT, registr 40")},
    {reg::kDoutNegation[3], "output-negation", "reg43", Shape::Byte,
     DX_TR_NOOP("dx::ConfigFile", "Negace DOUT, registr 43")},
    {reg::kDoutInitialState[0], "power-on-state", "DOUT", Shape::Bits,
     DX_TR_NOOP("dx::ConfigFile", "Počáteční stav DOUT")},
    {reg::kDoutInitialState[1], "power-on-state", "reg35", Shape::Byte,
     DX_TR_NOOP("dx::ConfigFile", "Počáteční stav DOUT, registr 35")},
    {reg::kDoutInitialState[2], "power-on-state", "reg38", Shape::Byte,
     DX_TR_NOOP("dx::ConfigFile", "Počáteční stav DOUT, registr 38")},
    {reg::kDoutInitialState[3], "power-on-state", "reg41", Shape::Byte,
     DX_TR_NOOP("dx::ConfigFile", "Počáteční stav DOUT, registr 41")},
    {reg::ValidityPeriod, "validity", "period", Shape::Validity,
     DX_TR_NOOP("dx::ConfigFile", "Doba platnosti DOUT")},
};

// Linear search of kPlaces. A register with no row gives nullptr, which SettingLabel turns into a
// generic "register N" label and ValueText into a plain number.
const RegisterPlace* PlaceOf(uint8_t r) {
    for (const RegisterPlace& p : kPlaces)
        if (p.reg == r) return &p;
    return nullptr;
}

// A register that no group lists falls back to Communication, so RegistersToWrite leaves it out
// unless the communication group is asked for.
ConfigGroup GroupOf(uint8_t r) {
    for (const ConfigGroup g : kConfigGroups) {
        const auto regs = GroupRegisters(g);
        if (std::find(regs.begin(), regs.end(), r) != regs.end()) return g;
    }
    return ConfigGroup::Communication;
}

// Lowers only the ASCII letters A–Z and leaves every other byte, including multibyte UTF-8,
// unchanged. Keys therefore match regardless of case only in their ASCII letters.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Strips only spaces and tabs. ParseConfigFile removes a trailing '\r' before calling this.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

// The line (from 1) of the first byte that is not UTF-8, 0 when all are.
size_t FirstBadUtf8Line(std::string_view bytes) {
    size_t line = 1;
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = Utf8SequenceLength(bytes.substr(i));
        if (n == 0) return line;
        if (bytes[i] == '\n') ++line;
        i += n;
    }
    return 0;
}

bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A plain decimal number from 0 to max.
std::optional<unsigned> Number(std::string_view s, unsigned max) {
    // The six-digit cap keeps v at or below 999999, so the loop cannot overflow an unsigned.
    // Leading zeros are allowed ("0255" gives 255), while "", "-1" and "+5" fail AllDigits.
    if (!AllDigits(s) || s.size() > 6) return std::nullopt;
    unsigned v = 0;
    for (const char c : s)
        v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > max) return std::nullopt;
    return v;
}

// A backslash becomes two backslashes, and each CR, LF or CRLF pair becomes the two characters
// backslash and n, so the note fits on one line. For example, "a\r\nb" becomes a, backslash, n, b.
// UnescapeNote turns every such pair back into LF only, so CR line ends do not survive a round
// trip.
std::string EscapeNote(std::string_view note) {
    std::string out;
    for (size_t i = 0; i < note.size(); ++i) {
        const char c = note[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\n";
            if (i + 1 < note.size() && note[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Only the pairs backslash-backslash and backslash-n are decoded. Any other backslash, including a
// lone one at the end, is kept as written, so a hand-typed "c:\temp" stays unchanged.
std::string UnescapeNote(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == 'n')) {
            out += text[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Exactly six characters: a fixed five-character prefix and a last digit from 0 to 4.
bool IsModel(std::string_view s) {
    return s.size() == 6 && s.substr(0, 5) == "DX-61" && s[5] >= '0' && s[5] <= '4';
}

bool IsFirmware(std::string_view s) {
    // One digit, a dot, then two digits, as in "3.00". "10.0" has four characters but fails
    // because s[1] is not '.'.
    return s.size() == 4 && AllDigits(s.substr(0, 1)) && s[1] == '.' && AllDigits(s.substr(2));
}

// Checks only the fixed layout, with digits wherever the sample has digits. Field ranges are not
// checked, so month 13 or hour 99 passes.
bool IsDate(std::string_view s) {
    // 2026-12-17T10:02:03Z
    if (s.size() != 20) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const char want = i == 4 || i == 7     ? '-'
                          : i == 10            ? 'T'
                          : i == 13 || i == 16 ? ':'
                          : i == 19            ? 'Z'
                                               : '0';
        if (want == '0' ? !(c >= '0' && c <= '9') : c != want) return false;
    }
    return true;
}

// "3.00" gives 3*100 + 0*10 + 0 = 300, and "2.15" gives 215. An ill-formed version gives 0, which
// is below any nonzero firmware threshold.
uint16_t FirmwareNumberOf(std::string_view version) {
    if (!IsFirmware(version)) return 0;
    return static_cast<uint16_t>((version[0] - '0') * 100 + (version[2] - '0') * 10 +
                                 (version[3] - '0'));
}

// --- Reading ------------------------------------------------------------------------

struct Entry {
    // The value is the trimmed text after the first '=' on the line. The line is counted from 1.
    // Reader::Take sets used, which lets the final scan in ParseConfigFile report keys no row
    // asked for.
    std::string value;
    size_t line = 0;
    std::string key; // as the file spells it
    bool used = false;
};

// A parse result with no file and only the error filled in. A line of 0 means the message is about
// the file as a whole.
ConfigFileParse Refused(std::string message, size_t line = 0, std::string key = {}) {
    ConfigFileParse p;
    p.error.message = std::move(message);
    p.error.line = line;
    p.error.key = std::move(key);
    return p;
}

// Builds the "line N, key K: " prefix that every message about a single key starts with. The key
// part is left out when key is empty.
std::string At(size_t line, std::string_view key) {
    std::string where = Fill(Tr("dx::ConfigFile", "Řádek %1"), {std::to_string(line)});
    if (!key.empty()) where += Fill(Tr("dx::ConfigFile", ", klíč %1"), {Quoted(key)});
    return where + ": ";
}

// Wraps the entry map for the table-driven part of the read. Fail records only the first problem,
// so later checks may still run without overwriting it. Callers stop on a null Take or on failed()
// and return error().
class Reader {
  public:
    explicit Reader(std::map<std::string, Entry>& entries) : entries_(entries) {}

    // The entry of a key the format has; a missing one ends the read.
    Entry* Take(const std::string& key) {
        // Map keys were stored lower-cased by ParseConfigFile, so lowering the lookup lets
        // "Module.Model" in the file match "module.model".
        const auto it = entries_.find(Lower(key));
        if (it == entries_.end()) {
            Fail(Fill(Tr("dx::ConfigFile", "Chybí klíč %1."), {Quoted(key)}), 0, key);
            return nullptr;
        }
        // Marking the entry is what keeps it out of the unknown-key check at the end of
        // ParseConfigFile.
        it->second.used = true;
        return &it->second;
    }

    void Fail(std::string message, size_t line, std::string key) {
        // Later failures are ignored, so the message always names the first problem found in read
        // order.
        if (!failed_) {
            failed_ = true;
            error_ = Refused(std::move(message), line, std::move(key));
        }
    }
    void Bad(const Entry& e, const std::string& key, const std::string& why) {
        Fail(At(e.line, key) + Fill(Tr("dx::ConfigFile", "hodnota %1 %2"), {Quoted(e.value), why}),
             e.line, key);
    }

    bool failed() const { return failed_; }
    ConfigFileParse error() const { return error_; }

  private:
    std::map<std::string, Entry>& entries_;
    bool failed_ = false;
    ConfigFileParse error_;
};

std::string KeyOf(const char* section, const std::string& key) {
    return std::string(section) + "." + key;
}

// Why a value is not one of the shape's: the end of the message after the value.
const char* WhyNot(Shape shape) {
    // Returns the tail of the message that follows the quoted value. The empty string at the end
    // is reached only for a Shape outside the listed enumerators.
    switch (shape) {
    case Shape::Address:
    case Shape::Byte:
        return Tr("dx::ConfigFile", "není celé číslo 0 až 255.");
    case Shape::Validity:
        return Tr("dx::ConfigFile", "není počet sekund 1 až 255 ani 0 (vypnuto).");
    case Shape::Speed:
        return Tr("dx::ConfigFile",
                  "není rychlost modulu (600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, "
                  "115200).");
    case Shape::Parity:
        return Tr("dx::ConfigFile", "není even, odd ani none.");
    case Shape::Protocol:
        return Tr("dx::ConfigFile", "není qlink2 ani modbus.");
    case Shape::Bits:
        return Tr("dx::ConfigFile", "není 0 ani 1.");
    }
    return "";
}

// A value of one key as the file writes it: the register's value (for Bits, the bit: 0
// or 1), or nullopt.
std::optional<uint8_t> ValueOf(Shape shape, std::string_view s) {
    // Returns the register value, not the text's number. For Speed, the baud rate is parsed and
    // the result is its index in kSpeedTable, so "9600" gives the position where the table holds
    // 9600. Parity and protocol words match regardless of case ("EVEN" is accepted). Bits accepts
    // exactly "0" or "1", so "01" is refused.
    switch (shape) {
    case Shape::Address:
    case Shape::Byte:
    case Shape::Validity:
        if (const auto v = Number(s, 255)) return static_cast<uint8_t>(*v);
        return std::nullopt;
    case Shape::Speed:
        if (const auto v = Number(s, 1000000)) {
            for (size_t i = 0; i < kSpeedTable.size(); ++i)
                if (kSpeedTable[i] == static_cast<int32_t>(*v)) return static_cast<uint8_t>(i);
        }
        return std::nullopt;
    case Shape::Parity:
        for (size_t i = 0; i < std::size(kParityKeys); ++i)
            if (Lower(s) == kParityKeys[i]) return static_cast<uint8_t>(i);
        return std::nullopt;
    case Shape::Protocol:
        for (size_t i = 0; i < std::size(kProtocolKeys); ++i)
            if (Lower(s) == kProtocolKeys[i]) return static_cast<uint8_t>(i);
        return std::nullopt;
    case Shape::Bits:
        if (s == "0" || s == "1") return static_cast<uint8_t>(s == "1");
        return std::nullopt;
    }
    return std::nullopt;
}

// The text the file writes for a register's value (for Bits, of one bit); a value
// outside the shape's words gives nullopt.
std::optional<std::string> TextOf(Shape shape, uint8_t v) {
    // The inverse of ValueOf. For Bits only bit 0 of v is used. A speed, parity or protocol index
    // outside its table gives nullopt, which UnsavableReason reports as a value no key can hold.
    switch (shape) {
    case Shape::Address:
    case Shape::Byte:
    case Shape::Validity:
        return std::to_string(v);
    case Shape::Speed:
        if (v < kSpeedTable.size()) return std::to_string(kSpeedTable[v]);
        return std::nullopt;
    case Shape::Parity:
        if (v < std::size(kParityKeys)) return kParityKeys[v];
        return std::nullopt;
    case Shape::Protocol:
        if (v < std::size(kProtocolKeys)) return kProtocolKeys[v];
        return std::nullopt;
    case Shape::Bits:
        return std::string(v & 1 ? "1" : "0");
    }
    return std::nullopt;
}

// The register's value from its keys, or nothing after a failure told to the reader.
std::optional<uint8_t> ReadPlace(Reader& reader, const RegisterPlace& p) {
    // Reads the keys KEY0 to KEY3, and key n sets bit n. For example, DIN0=1, DIN1=0, DIN2=1,
    // DIN3=0 gives 0b0101 = 5. Bits 4–7 are always 0 after a read.
    if (p.shape == Shape::Bits) {
        unsigned v = 0;
        for (unsigned bit = 0; bit < 4; ++bit) {
            const std::string key = KeyOf(p.section, p.key + std::to_string(bit));
            Entry* e = reader.Take(key);
            if (!e) return std::nullopt;
            const auto one = ValueOf(Shape::Bits, e->value);
            if (!one) {
                reader.Bad(*e, key, WhyNot(Shape::Bits));
                return std::nullopt;
            }
            v |= static_cast<unsigned>(*one) << bit;
        }
        return static_cast<uint8_t>(v);
    }
    const std::string key = KeyOf(p.section, p.key);
    Entry* e = reader.Take(key);
    if (!e) return std::nullopt;
    if (const auto v = ValueOf(p.shape, e->value)) return v;
    reader.Bad(*e, key, WhyNot(p.shape));
    return std::nullopt;
}

// Every key of the file that holds a register's value, in the file's order.
std::vector<FileKey> MakeFileKeys() {
    // place stores the kPlaces index so that ApplyFileValue and FileValueText can recover the
    // shape and row. bit is -1 for a whole-register key, or 0–3 for one key of a bit register.
    std::vector<FileKey> keys;
    for (size_t i = 0; i < std::size(kPlaces); ++i) {
        const RegisterPlace& p = kPlaces[i];
        if (p.shape == Shape::Bits) {
            for (int bit = 0; bit < 4; ++bit)
                keys.push_back({KeyOf(p.section, p.key + std::to_string(bit)), p.reg, bit,
                                GroupOf(p.reg), p.label, i});
        } else {
            keys.push_back({KeyOf(p.section, p.key), p.reg, -1, GroupOf(p.reg), p.label, i});
        }
    }
    return keys;
}

} // namespace

// --- Writing ------------------------------------------------------------------------

std::string FormatConfigFile(const ConfigFile& f) {
    const TModuleConfig& c = f.config;
    std::string out;
    // The comment is for people: in the language the file was saved in (the loader skips
    // every comment line, so a file loads in either language).
    out += Fill(Tr("dx::ConfigFile",
                   "# Konfigurace modulu %1 (W_DX610). Popis formátu: docs/config-file.md"),
                {f.model}) +
           "\n";
    out += "[format]\nversion = " + std::to_string(kConfigFileFormat) + "\n\n";
    out += "[module]\n";
    out += "model = " + f.model + "\n";
    out += "firmware = " + f.firmware + "\n";
    out += "date = " + f.date + "\n";
    out += "note = " + EscapeNote(f.note) + "\n";
    // Starting from an empty section makes the first row open a header. After that, a header is
    // written only when a row's section differs from the row before it.
    const char* section = "";
    for (const RegisterPlace& p : kPlaces) {
        if (std::string_view(section) != p.section) {
            section = p.section;
            out += std::string("\n[") + section + "]\n";
        }
        const uint8_t v = RegisterValue(c, p.reg);
        switch (p.shape) {
        case Shape::Address:
        case Shape::Byte:
        case Shape::Validity:
            out += std::string(p.key) + " = " + std::to_string(v) + "\n";
            break;
        case Shape::Speed:
            out += std::string(p.key) + " = " + std::to_string(SpeedOfPosition(v)) + "\n";
            break;
        case Shape::Parity:
            // A parity above 2 or a protocol above 1 is written as the last word in its table, so
            // parity 7 would appear as "none". UnsavableReason rejects such values through TextOf
            // before a save.
            out += std::string(p.key) + " = " + kParityKeys[std::min<size_t>(v, 2)] + "\n";
            break;
        case Shape::Protocol:
            out += std::string(p.key) + " = " + kProtocolKeys[std::min<size_t>(v, 1)] + "\n";
            break;
        case Shape::Bits:
            // Only bits 0–3 have keys. Bits 4–7 are not written, and CompareKeys reports them
            // separately.
            for (unsigned bit = 0; bit < 4; ++bit)
                out += std::string(p.key) + std::to_string(bit) + " = " +
                       ((v >> bit) & 1 ? "1" : "0") + "\n";
            break;
        }
    }
    return out;
}

// --- Reading ------------------------------------------------------------------------

ConfigFileParse ParseConfigFile(std::string_view bytes) {
    // Drops a leading UTF-8 byte-order mark, so files saved by editors that add one still load.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // The whole input is checked before any line is split, so later messages can quote values as
    // text. The error names the line of the first bad byte.
    if (const size_t bad = FirstBadUtf8Line(bytes))
        return Refused(Fill(Tr("dx::ConfigFile", "Řádek %1: soubor není v kódování UTF-8."),
                            {std::to_string(bad)}),
                       bad);

    std::map<std::string, Entry> entries; // "section.key" in lower case
    std::string section;
    size_t line = 0;
    bool any = false;
    // Using <= lets a last line without a newline be read. When the input ends in '\n', the pass
    // at pos == size sees an empty line, and the break on end == size stops the loop there.
    for (size_t pos = 0; pos <= bytes.size();) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view raw = bytes.substr(pos, end - pos);
        pos = end + 1;
        ++line;
        // Accepts CRLF line ends by dropping one trailing '\r' before trimming.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string text = Trim(raw);
        // After trimming, blank lines and lines starting with '#' or ';' are skipped and do not
        // count toward "any".
        if (text.empty() || text[0] == '#' || text[0] == ';') {
            if (end == bytes.size()) break;
            continue;
        }
        any = true;
        if (text.front() == '[') {
            // "[]" is refused by the size check. "[ ]" passes but yields an empty section, so any
            // key that follows it is refused as standing outside a section.
            if (text.back() != ']' || text.size() < 3)
                return Refused(Fill(Tr("dx::ConfigFile", "Řádek %1: neúplný název oddílu."),
                                    {std::to_string(line)}),
                               line);
            section = Lower(Trim(std::string_view(text).substr(1, text.size() - 2)));
        } else {
            const size_t eq = text.find('=');
            // eq == 0 means the line starts with '=' and has no key name. An empty value, as in
            // "note =", is allowed here.
            if (eq == std::string::npos || eq == 0)
                return Refused(
                    Fill(Tr("dx::ConfigFile", "Řádek %1: řádek není ve tvaru klíč = hodnota."),
                         {std::to_string(line)}),
                    line);
            const std::string name = Trim(std::string_view(text).substr(0, eq));
            const std::string key = section + "." + name;
            // Keys that appear before the first section header are refused.
            if (section.empty())
                return Refused(At(line, name) + Tr("dx::ConfigFile", "klíč stojí mimo oddíl."),
                               line, name);
            const std::string lower = Lower(key);
            // Duplicates are found on the lower-cased name, so "speed" and "Speed" in one section
            // count as the same key. The message gives the line of the first occurrence.
            if (const auto it = entries.find(lower); it != entries.end())
                return Refused(At(line, key) +
                                   Fill(Tr("dx::ConfigFile",
                                           "klíč je v souboru podruhé (poprvé na řádku %1)."),
                                        {std::to_string(it->second.line)}),
                               line, key);
            // Only the first '=' splits the line, so a value may itself contain '='.
            entries[lower] = Entry{Trim(std::string_view(text).substr(eq + 1)), line, key};
        }
        if (end == bytes.size()) break;
    }
    // A file made only of blank and comment lines is refused as empty.
    if (!any) return Refused(Tr("dx::ConfigFile", "Soubor je prázdný."));

    Reader reader(entries);
    // The format version first: a file of another version is not read further.
    Entry* version = reader.Take("format.version");
    if (!version) return reader.error();
    // An exact string comparison, so "01" or "1.0" is refused even though it means the same
    // number.
    if (version->value != std::to_string(kConfigFileFormat))
        return Refused(
            At(version->line, "format.version") +
                Fill(Tr("dx::ConfigFile", "verze formátu %1 není známá (program zná verzi %2)."),
                     {Quoted(version->value), std::to_string(kConfigFileFormat)}),
            version->line, "format.version");

    ConfigFile file;
    Entry* model = reader.Take("module.model");
    if (!model) return reader.error();
    // A bad model is recorded but the read continues, so the firmware, date and note keys are
    // still taken. If one of them is missing, error() still returns the model message because Fail
    // keeps the first failure.
    if (!IsModel(model->value))
        reader.Bad(*model, "module.model", Tr("dx::ConfigFile", "není DX-610 až DX-614."));
    Entry* firmware = reader.Take("module.firmware");
    if (!firmware) return reader.error();
    if (!reader.failed() && !IsFirmware(firmware->value))
        reader.Bad(*firmware, "module.firmware", Tr("dx::ConfigFile", "není verze ve tvaru 3.00."));
    Entry* date = reader.Take("module.date");
    if (!date) return reader.error();
    if (!reader.failed() && !IsDate(date->value))
        reader.Bad(*date, "module.date",
                   Tr("dx::ConfigFile", "není datum ve tvaru 2026-12-17T10:02:03Z."));
    Entry* note = reader.Take("module.note");
    if (!note) return reader.error();
    // Returns here only after all four module keys have been taken, so a problem in the module
    // section always stops the read before any register is parsed.
    if (reader.failed()) return reader.error();
    file.model = model->value;
    file.firmware = firmware->value;
    file.date = date->value;
    file.note = UnescapeNote(note->value);

    // Registers are read in table order, and the first missing or bad key ends the read with its
    // message.
    for (const RegisterPlace& p : kPlaces) {
        const auto v = ReadPlace(reader, p);
        if (!v) return reader.error();
        StoreRegister(file.config, p.reg, *v);
    }
    // Modbus RTU is a setting of firmware 3.00 and later: a file that says it was read
    // from an older firmware with it set contradicts itself.
    if (file.config.Protocol == 1 && FirmwareNumberOf(file.firmware) < kModbusFirmware) {
        // The protocol key was taken during the register loop, so at() finds it. The error points
        // at the line where the file sets the protocol. Protocol value 1 is the position of
        // "modbus" in kProtocolKeys.
        const Entry& e = entries.at("communication.protocol");
        return Refused(At(e.line, "communication.protocol") +
                           Fill(Tr("dx::ConfigFile",
                                   "protokol Modbus nemá firmware %1 (má ho až firmware 3.00)."),
                                {file.firmware}),
                       e.line, "communication.protocol");
    }

    // Nothing the program does not know is dropped without a word.
    size_t firstUnknown = 0;
    std::string unknownKey;
    // The map iterates in key order, not in file order, so the scan keeps the unused entry with
    // the smallest line. firstUnknown == 0 also means "none found yet", since lines start at 1.
    for (const auto& [key, e] : entries)
        if (!e.used && (firstUnknown == 0 || e.line < firstUnknown)) {
            firstUnknown = e.line;
            unknownKey = e.key;
        }
    if (firstUnknown != 0)
        return Refused(
            At(firstUnknown, unknownKey) +
                Tr("dx::ConfigFile", "neznámý klíč (soubor je možná z novější verze programu)."),
            firstUnknown, unknownKey);

    // Success: the error is left default, and file holds the parsed configuration.
    ConfigFileParse ok;
    ok.file = std::move(file);
    return ok;
}

ConfigFileParse LoadConfigFile(const std::filesystem::path& path) {
    std::error_code ec;
    ConfigFileParse refused;
    // Only the missing-file and unreadable-file errors carry namesFile. Errors returned by
    // ParseConfigFile leave it false.
    refused.error.namesFile = true;
    // With an error_code, a failure of the existence check itself is reported as "does not exist"
    // instead of throwing.
    if (!std::filesystem::exists(path, ec)) {
        refused.error.message =
            Fill(Tr("dx::ConfigFile", "Soubor %1 neexistuje."), {path.string()});
        return refused;
    }
    const FileBytes read = ReadSmallFile(path);
    if (read.error) {
        refused.error.message = Fill(Tr("dx::ConfigFile", "Soubor %1 nelze přečíst: %2."),
                                     {path.string(), SystemErrorTr(read.error)});
        return refused;
    }
    return ParseConfigFile(read.bytes);
}

std::error_code SaveConfigFile(const std::filesystem::path& path, const ConfigFile& file) {
    // Writes whatever FormatConfigFile produces. The UnsavableReason check is left to the caller.
    return ReplaceFile(path, FormatConfigFile(file));
}

std::string DateNow() {
    // Converts to UTC with gmtime_r, so the text ends in 'Z' and matches the layout IsDate accepts
    // for a four-digit year.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

ConfigFile ConfigFileOf(const TModuleConfig& config, const Identity& identity, std::string note) {
    ConfigFile f;
    f.config = config;
    f.model = identity.model;
    // The firmware string comes from identity.version. CompatibilityWarnings instead compares the
    // numeric identity.firmware.
    f.firmware = identity.version;
    f.date = DateNow();
    f.note = std::move(note);
    return f;
}

std::string UnsavableReason(const ConfigFile& f) {
    // Checks run in this order: register values first, then model, firmware and the note's
    // encoding. The final step formats and reparses the file, which catches anything else the
    // reader refuses, such as Modbus set with a firmware version below the threshold. An empty
    // result means the file can be saved.
    for (const RegisterPlace& p : kPlaces) {
        const uint8_t v = RegisterValue(f.config, p.reg);
        if (!TextOf(p.shape, v))
            return Fill(Tr("dx::ConfigFile",
                           "registr %1 (%2) má hodnotu %3, kterou soubor neumí zapsat: klíč %4 %5"),
                        {std::to_string(p.reg), Tr("dx::ConfigFile", p.label), std::to_string(v),
                         KeyOf(p.section, p.key), WhyNot(p.shape)});
    }
    if (!IsModel(f.model))
        return Fill(Tr("dx::ConfigFile", "model %1 není DX-610 až DX-614, soubor by nešel nahrát."),
                    {Quoted(f.model)});
    if (!IsFirmware(f.firmware))
        return Fill(Tr("dx::ConfigFile", "verze firmwaru %1 není ve tvaru 3.00."),
                    {Quoted(f.firmware)});
    if (FirstBadUtf8Line(f.note) != 0)
        return Tr("dx::ConfigFile", "poznámka není v kódování UTF-8.");
    const ConfigFileParse again = ParseConfigFile(FormatConfigFile(f));
    if (!again.file)
        return Fill(Tr("dx::ConfigFile", "soubor by nešel nahrát: %1"), {again.error.message});
    return {};
}

const std::vector<FileKey>& FileKeys() {
    // Built once on the first call. The pointers that FindFileKey and KeysOfRegister return point
    // into this vector and stay valid afterwards.
    static const std::vector<FileKey> keys = MakeFileKeys();
    return keys;
}

const FileKey* FindFileKey(std::string_view name) {
    // Linear scan comparing ASCII-lowered names, the same matching the file reader uses.
    const std::string lower = Lower(name);
    for (const FileKey& k : FileKeys())
        if (Lower(k.name) == lower) return &k;
    return nullptr;
}

std::vector<const FileKey*> KeysOfRegister(uint8_t reg) {
    std::vector<const FileKey*> keys;
    for (const FileKey& k : FileKeys())
        if (k.reg == reg) keys.push_back(&k);
    return keys;
}

std::string ApplyFileValue(TModuleConfig& config, const FileKey& key, std::string_view value) {
    // key.place must index kPlaces, which holds for keys taken from FileKeys.
    const RegisterPlace& p = kPlaces[key.place];
    // A key for one bit is parsed as "0" or "1" even though its row's shape is Bits for the whole
    // register.
    const Shape shape = key.bit >= 0 ? Shape::Bits : p.shape;
    const auto v = ValueOf(shape, value);
    if (!v)
        return Fill(Tr("dx::ConfigFile", "%1: hodnota %2 %3"),
                    {key.name, Quoted(value), WhyNot(shape)});
    if (key.bit < 0) {
        StoreRegister(config, key.reg, *v);
    } else {
        const auto mask = static_cast<uint8_t>(1u << key.bit);
        const uint8_t old = RegisterValue(config, key.reg);
        // Only the key's bit changes. For example, DIN2=1 on a register holding 0x11 gives 0x15,
        // and "0" on 0x15 gives 0x11 again.
        StoreRegister(config, key.reg, static_cast<uint8_t>(*v ? (old | mask) : (old & ~mask)));
    }
    return {};
}

std::string FileValueText(const TModuleConfig& config, const FileKey& key) {
    const uint8_t v = RegisterValue(config, key.reg);
    if (key.bit >= 0) return (v >> key.bit) & 1 ? "1" : "0";
    // A value with no word in the file, such as a speed index past kSpeedTable, is shown as its
    // plain number.
    return TextOf(kPlaces[key.place].shape, v).value_or(std::to_string(v));
}

std::vector<KeyDifference> CompareKeys(const TModuleConfig& module, const TModuleConfig& file) {
    std::vector<KeyDifference> out;
    for (const RegisterPlace& p : kPlaces) {
        const uint8_t m = RegisterValue(module, p.reg), f = RegisterValue(file, p.reg);
        // Registers that are equal as a whole are skipped. For a differing register, only the keys
        // whose texts differ are listed.
        if (m == f) continue;
        for (const FileKey* k : KeysOfRegister(p.reg)) {
            const std::string mt = FileValueText(module, *k), ft = FileValueText(file, *k);
            if (mt != ft) out.push_back({k, p.reg, Tr("dx::ConfigFile", p.label), mt, ft, m, f});
        }
        // Bits 4 to 7 of a bit register have no key: the file writes them as 0.
        if (p.shape == Shape::Bits && (m & 0xF0) != (f & 0xF0)) {
            char mt[8], ft[8];
            std::snprintf(mt, sizeof mt, "0x%02X", m & 0xF0);
            std::snprintf(ft, sizeof ft, "0x%02X", f & 0xF0);
            out.push_back(
                {nullptr, p.reg,
                 Fill(Tr("dx::ConfigFile", "%1, bity 4–7"), {Tr("dx::ConfigFile", p.label)}), mt,
                 ft, m, f});
        }
    }
    return out;
}

// --- Comparing ----------------------------------------------------------------------

std::string SettingLabel(uint8_t reg) {
    // A register with no table row gets a generic label with its number.
    const RegisterPlace* p = PlaceOf(reg);
    return p ? std::string(Tr("dx::ConfigFile", p->label))
             : Fill(Tr("dx::ConfigFile", "Registr %1"), {std::to_string(reg)});
}

std::string ValueText(uint8_t reg, uint8_t v) {
    const RegisterPlace* p = PlaceOf(reg);
    if (!p) return std::to_string(v);
    // Speed shows the baud rate, parity and protocol show names, and a validity of 0 shows the
    // word for "off". An index past its table shows as a code number.
    switch (p->shape) {
    case Shape::Speed:
        return v < kSpeedTable.size() ? std::to_string(kSpeedTable[v]) + " Bd"
                                      : Tr("dx::ConfigFile", "kód ") + std::to_string(v);
    case Shape::Parity:
        return v < kParityNames.size() ? Tr("dx", dx::kParityNames[v])
                                       : Tr("dx::ConfigFile", "kód ") + std::to_string(v);
    case Shape::Protocol:
        return v < 2 ? kProtocolNames[v] : Tr("dx::ConfigFile", "kód ") + std::to_string(v);
    case Shape::Validity:
        return v == 0 ? Tr("dx::ConfigFile", "vypnuta") : std::to_string(v) + " s";
    // Lists the set bits 0–3 by key name. For example, 0x25 on the DIN row gives "DIN0 DIN2"
    // followed by a note that bits 4–7 hold 0x20.
    case Shape::Bits: {
        std::string text;
        for (unsigned bit = 0; bit < 4; ++bit)
            if ((v >> bit) & 1)
                text += (text.empty() ? "" : " ") + std::string(p->key) + std::to_string(bit);
        if (text.empty()) text = Tr("dx::ConfigFile", "žádný");
        if (v & 0xF0) {
            char high[16];
            std::snprintf(high, sizeof high, "0x%02X", v & 0xF0);
            text += Fill(Tr("dx::ConfigFile", " (bity 4–7: %1)"), {high});
        }
        return text;
    }
    case Shape::Address:
    case Shape::Byte:
        break;
    }
    return std::to_string(v);
}

std::vector<SettingRow> CompareConfig(const TModuleConfig& module, const TModuleConfig& file) {
    std::vector<SettingRow> rows;
    // One row per table entry, equal registers included. A bit register's key is shown as its
    // prefix plus "0-3".
    for (const RegisterPlace& p : kPlaces) {
        SettingRow row;
        row.group = GroupOf(p.reg);
        row.reg = p.reg;
        row.key = p.shape == Shape::Bits ? KeyOf(p.section, std::string(p.key) + "0-3")
                                         : KeyOf(p.section, p.key);
        row.label = Tr("dx::ConfigFile", p.label);
        row.module = RegisterValue(module, p.reg);
        row.file = RegisterValue(file, p.reg);
        row.moduleText = ValueText(p.reg, row.module);
        row.fileText = ValueText(p.reg, row.file);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<uint8_t> RegistersToWrite(const std::vector<SettingRow>& rows, bool withCommunication) {
    // Keeps the order of the rows and adds only those that differ. Registers in the communication
    // group are added only when withCommunication is set.
    std::vector<uint8_t> regs;
    for (const SettingRow& r : rows)
        if (r.differs() && (withCommunication || r.group != ConfigGroup::Communication))
            regs.push_back(r.reg);
    return regs;
}

std::vector<std::string> WriteReportLines(const WriteReport& report) {
    std::vector<std::string> lines;
    // One line per register result, in the report's order. A mismatch shows the value read back,
    // formatted the same way as the wanted value.
    for (const RegisterResult& r : report.registers) {
        std::string line = SettingLabel(r.reg) + " = " + ValueText(r.reg, r.wanted) + ": ";
        switch (r.state) {
        case WriteState::Verified:
            line += Tr("dx::ConfigFile", "zapsáno a ověřeno");
            break;
        case WriteState::Mismatch:
            line += Tr("dx::ConfigFile", "chyba zápisu dat, modul vrací ") +
                    ValueText(r.reg, r.readBack);
            break;
        case WriteState::Failed:
            line += Tr("dx::ConfigFile", "chyba: ") + r.outcome.text;
            break;
        case WriteState::NotWritten:
            line += Tr("dx::ConfigFile", "nezapsáno");
            break;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> CompatibilityWarnings(const ConfigFile& file, const Identity& module,
                                               bool withCommunication) {
    std::vector<std::string> warnings;
    // The models must match as exact strings.
    if (file.model != module.model)
        warnings.push_back(
            Fill(Tr("dx::ConfigFile", "Soubor je z modulu %1, připojen je modul %2."),
                 {file.model, module.model}));
    // Warns about Modbus only when the communication group would be written, and uses the module's
    // numeric firmware rather than its version string.
    if (withCommunication && file.config.Protocol == 1 && module.firmware < kModbusFirmware)
        warnings.push_back(
            Fill(Tr("dx::ConfigFile", "Firmware modulu %1 nemá protokol Modbus (má ho až firmware "
                                      "3.00); modul zápis protokolu odmítne."),
                 {module.version}));
    return warnings;
}

} // namespace dx::ops
