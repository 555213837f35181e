// The recording format of samples: CSV a spreadsheet opens, one row per sample, written
// by dx61x record and the trends window and read back by the window.
//
//   time,din0,din1,din2,din3,cnt0,cnt1,cnt2,cnt3,run0,run1,run2,run3,status,error
//   2026-12-17T23:45:05.123+01:00,1,0,0,1,17,0,3,0,1,0,1,0,0x00000000,
//   2026-12-17T23:45:06.123+01:00,,,,,,,,,,,,,,57 modul neodpovídá
//
// time is local time with milliseconds and the offset from UTC (ISO 8601); the inputs
// and run states 0 or 1; the counters decimal; status 0x and 8 hex digits; error empty,
// or the failure's code and text, when every value of the row is empty. A field with a
// comma or a quote is quoted as RFC 4180 does; control characters never reach a row.
#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sampler.h"

namespace dx::ops {

inline constexpr std::string_view kSampleCsvHeader =
    "time,din0,din1,din2,din3,cnt0,cnt1,cnt2,cnt3,run0,run1,run2,run3,status,error";

// "2026-12-17T23:45:05.123+01:00" in the local time zone.
std::string LocalIsoTime(std::chrono::system_clock::time_point t);
// The time of such a text (any offset, or Z); nullopt when it is not one.
std::optional<std::chrono::system_clock::time_point> ParseIsoTime(std::string_view text);

// One row, without its line end.
std::string SampleCsvRow(const Sample& s);
// The sample of one row (its monotonic time taken from its wall time); nullopt with the
// reason when the row is not one of this format.
std::optional<Sample> ParseSampleCsvRow(std::string_view row, std::string* why = nullptr);

// A whole recording: the header line, then the rows. Stops at the first line that is not
// a row, with its number (from 1) and the reason; a last line cut short (a recording that
// was killed while writing) is left out without complaint.
struct CsvReadResult {
    std::vector<Sample> samples;
    size_t badLine = 0; // 0: all read
    std::string why;
    bool ok() const { return badLine == 0; }
};
CsvReadResult ReadSampleCsv(std::istream& in);

} // namespace dx::ops
