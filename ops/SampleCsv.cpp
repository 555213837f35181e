/*
 * Converts samples to and from rows of the recording's CSV and reads a whole recording from a
 * stream. SampleCsvRow builds a row from LocalIsoTime and CsvField. ParseSampleCsvRow splits a row
 * with SplitRow, requires exactly fifteen fields, and reads the time with ParseIsoTime and the
 * numbers with the strict Digits and Number helpers. ReadSampleCsv checks the header first, then
 * passes each line to ParseSampleCsvRow and keeps the samples in order. Each rejection carries a
 * reason passed through Tr, so it reaches the caller in the program's language.
 */
#include "SampleCsv.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <istream>

#include "Tr.h"

namespace dx::ops {
namespace {

using namespace std::chrono;

// The fifteen fields are time, four inputs, four counters, four run states, status and error, as
// in kSampleCsvHeader.
constexpr size_t kColumns = 15;

// A field as RFC 4180 writes it: quoted when it holds a comma or a quote.
std::string CsvField(const std::string& text) {
    // Control characters and DEL become blanks first, so no field can break a row. After that, for
    // example, a"b,c is written as "a""b,c".
    std::string clean;
    for (const char c : text)
        clean += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    if (clean.find_first_of(",\"") == std::string::npos) return clean;
    std::string quoted = "\"";
    for (const char c : clean) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// The fields of one row; false when a quote is left open.
bool SplitRow(std::string_view row, std::vector<std::string>& fields) {
    // Starts with one empty field, so an empty row gives one field. A quote anywhere toggles
    // quoting, and inside quotes a doubled quote adds one quote character.
    fields.assign(1, {});
    bool quoted = false;
    for (size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (quoted) {
            if (c != '"')
                fields.back() += c;
            else if (i + 1 < row.size() && row[i + 1] == '"')
                fields.back() += '"', ++i;
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return !quoted;
}

template <typename T> bool Number(std::string_view text, T& value, int base = 10) {
    // The whole text must be consumed, so "12x" or an empty text is refused, and an unsigned T
    // refuses a sign.
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

// Reads exactly count ASCII digits starting at position at; it serves the fixed-width parts of the
// time.
bool Digits(std::string_view text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

std::string LocalIsoTime(system_clock::time_point t) {
    // Milliseconds are cut off below; the whole seconds then go through localtime_r for the date
    // and the offset.
    const auto ms = time_point_cast<milliseconds>(t);
    auto secs = floor<seconds>(ms);
    const auto milli = (ms - secs).count();
    const std::time_t tt = system_clock::to_time_t(secs);
    std::tm local{};
    ::localtime_r(&tt, &local);
    char head[32];
    std::strftime(head, sizeof head, "%Y-%m-%dT%H:%M:%S", &local);
    // tm_gmtoff is in seconds east of UTC: 3600 gives an offset of 60 and "+01:00", and -16200
    // gives -270 and "-04:30".
    const long offset = local.tm_gmtoff / 60;
    const long abs = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", head, static_cast<int>(milli),
                  offset < 0 ? '-' : '+', abs / 60, abs % 60);
    return text;
}

std::optional<system_clock::time_point> ParseIsoTime(std::string_view s) {
    // YYYY-MM-DDTHH:MM:SS.mmm then Z or +HH:MM / -HH:MM
    int y, mo, d, h, mi, se, ms;
    // The positions are fixed: the date at 0, 'T' or a blank at 10, the clock at 11, the
    // milliseconds at 20 to 22 and the zone from 23. Anything shorter than 24 characters is
    // refused.
    if (s.size() < 24 || !Digits(s, 0, 4, y) || s[4] != '-' || !Digits(s, 5, 2, mo) ||
        s[7] != '-' || !Digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != ' ') ||
        !Digits(s, 11, 2, h) || s[13] != ':' || !Digits(s, 14, 2, mi) || s[16] != ':' ||
        !Digits(s, 17, 2, se) || s[19] != '.' || !Digits(s, 20, 3, ms))
        return std::nullopt;
    int offsetMin = 0;
    const std::string_view zone = s.substr(23);
    if (zone != "Z") {
        int oh, om;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !Digits(zone, 1, 2, oh) ||
            zone[3] != ':' || !Digits(zone, 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        // The offset is subtracted to get UTC, so "2026-01-31T23:59:59.000+01:00" becomes
        // 22:59:59.000 UTC on that day.
        offsetMin = (zone[0] == '-' ? -1 : 1) * (oh * 60 + om);
    }
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                              day{static_cast<unsigned>(d)}};
    // date.ok() refuses days such as February 30. A seconds value of 60 is let through and carries
    // into the next minute.
    if (!date.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
    return sys_days(date) + hours(h) + minutes(mi) + seconds(se) + milliseconds(ms) -
           minutes(offsetMin);
}

std::string SampleCsvRow(const Sample& s) {
    std::string row = LocalIsoTime(s.wall);
    if (!s.ok()) {
        // Thirteen commas leave fields 1 to 13 empty, and the comma before the error makes it
        // field 14, fifteen fields in all.
        row += std::string(kColumns - 2, ',');
        return row + "," + CsvField(std::to_string(s.failure.status) + " " + s.failure.text);
    }
    for (unsigned n = 0; n < kSampleInputs; ++n)
        row += (s.inputs >> n & 1) ? ",1" : ",0";
    for (const uint32_t c : s.counters)
        row += "," + std::to_string(c);
    for (unsigned n = 0; n < kSampleCounters; ++n)
        row += (s.running >> n & 1) ? ",1" : ",0";
    char status[16];
    // Writes the status field and the empty error field; ",0x", eight hex digits and the trailing
    // comma fit the 16-byte buffer.
    std::snprintf(status, sizeof status, ",0x%08X,", static_cast<unsigned>(s.status));
    return row + status;
}

std::optional<Sample> ParseSampleCsvRow(std::string_view row, std::string* why) {
    auto refuse = [&](const char* text) -> std::optional<Sample> {
        if (why) *why = Tr("dx::SampleCsv", text);
        return std::nullopt;
    };
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    std::vector<std::string> f;
    if (!SplitRow(row, f) || f.size() != kColumns)
        return refuse(DX_TR_NOOP("dx::SampleCsv", "řádek nemá 15 polí záznamu"));
    Sample s;
    const auto wall = ParseIsoTime(f[0]);
    if (!wall)
        return refuse(
            DX_TR_NOOP("dx::SampleCsv", "čas není ve tvaru 2026-01-31T23:59:59.000+01:00"));
    s.wall = *wall;
    // steady_clock's epoch is not the wall clock's, so these times compare only with other rows
    // read this way, not with a live steady_clock.
    s.monotonic =
        steady_clock::time_point(duration_cast<steady_clock::duration>(wall->time_since_epoch()));
    // A non-empty error field makes this a failure row. Every value field must then be empty, and
    // the text before the first space must be a nonzero number.
    if (!f[14].empty()) {
        for (size_t i = 1; i < 14; ++i)
            if (!f[i].empty())
                return refuse(DX_TR_NOOP("dx::SampleCsv", "řádek s chybou má i hodnoty"));
        const std::string& e = f[14];
        const size_t space = e.find(' ');
        if (!Number(std::string_view(e).substr(0, space), s.failure.status) ||
            s.failure.status == 0)
            return refuse(DX_TR_NOOP("dx::SampleCsv", "chyba nezačíná svým kódem"));
        s.failure.text = space == std::string::npos ? std::string() : e.substr(space + 1);
        return s;
    }
    for (unsigned n = 0; n < kSampleInputs + kSampleCounters; ++n) {
        // With four inputs, the inputs sit in fields 1 to 4 and the run states in fields 9 to 12.
        // For example, n of 5 maps to field 10 and sets bit 1 of running.
        const std::string& bit = f[n < kSampleInputs ? 1 + n : 9 + n - kSampleInputs];
        if (bit != "0" && bit != "1")
            return refuse(DX_TR_NOOP("dx::SampleCsv", "vstup nebo chod čítače není 0 ani 1"));
        if (bit == "1") (n < kSampleInputs ? s.inputs : s.running) |= 1u << (n % kSampleInputs);
    }
    for (unsigned n = 0; n < kSampleCounters; ++n)
        if (!Number(f[5 + n], s.counters[n]))
            return refuse(DX_TR_NOOP("dx::SampleCsv", "čítač není číslo 0 až 4294967295"));
    const std::string& st = f[13];
    // The status must be exactly 10 characters: "0x" or "0X" followed by eight hex digits, read
    // whole in base 16.
    if (st.size() != 10 || st[0] != '0' || (st[1] != 'x' && st[1] != 'X') ||
        !Number(std::string_view(st).substr(2), s.status, 16))
        return refuse(DX_TR_NOOP("dx::SampleCsv", "status není 0x a 8 šestnáctkových číslic"));
    return s;
}

CsvReadResult ReadSampleCsv(std::istream& in) {
    CsvReadResult result;
    std::string line;
    size_t number = 0;
    auto fail = [&](std::string why) {
        result.badLine = number;
        result.why = std::move(why);
        return result;
    };
    if (!std::getline(in, line)) {
        number = 1;
        return fail(Tr("dx::SampleCsv", "soubor je prázdný"));
    }
    ++number;
    if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != kSampleCsvHeader)
        return fail(Tr("dx::SampleCsv", "první řádek není hlavička záznamu dx61x record"));
    while (std::getline(in, line)) {
        ++number;
        // eof right after getline means the line had no line end. Only such an unfinished last
        // line may fail without ending the read with an error.
        const bool last = in.eof(); // no line end after it: cut short by a kill
        if (line.empty() || line == "\r") continue;
        if (line == kSampleCsvHeader) continue; // recordings joined together
        std::string why;
        auto s = ParseSampleCsvRow(line, &why);
        if (!s) {
            if (last) break;
            // fail returns the result with the samples read before the bad line still in it.
            return fail(why);
        }
        result.samples.push_back(std::move(*s));
    }
    return result;
}

} // namespace dx::ops
