/*
 * Runs the record command: Parse turns the option strings into RecordSettings, then RunRecord
 * opens a RecordFile, opens the line and takes one ops::Sample per SampleSchedule slot, writing
 * each as a CSV row or a one-line JSON document. The four stop signals are blocked for the whole
 * run and let in only inside WaitUntil's ppoll, so a sample under way and its write always finish
 * before the loop sees the stop. AddRecordCommand records which options appeared, since the
 * strings alone cannot tell an option given empty from one left out.
 */
#include "RecordCommand.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "IniInteger.h"
#include "LineText.h"
#include "Link.h"
#include "QuotedText.h"
#include "RecordFile.h"
#include "SafeText.h"
#include "SampleCsv.h"
#include "Sampler.h"
#include "Signals.h"
#include "SystemErrorText.h"
#include "Tr.h"

namespace dx::cli {
namespace {

using namespace std::chrono;
using json = nlohmann::ordered_json;

// Upper bounds: 1,000,000 MiB, 1000 files, and 100 × 365 days in seconds (3,153,600,000).
constexpr int64_t kMaxRotateMb = 1'000'000;
constexpr int64_t kMaxKeep = 1000;
constexpr int64_t kMaxDurationS = 100LL * 365 * 24 * 3600;

struct RecordSettings {
    milliseconds interval{1000};
    std::optional<seconds> duration;
    std::string output = "-";
    // keep stays 0 while rotation is off; the two are set together.
    uint64_t rotateBytes = 0; // 0: no rotation
    unsigned keep = 0;
};

// Fills p only from options named in a.given, leaving the defaults (1000 ms, no duration, standard
// output, no rotation) for the rest, and returns the first refusal found or "".
std::string Parse(const RecordArguments& a, bool jsonMode, RecordSettings& p) {
    // Accepts only whole numbers within the closed range [low, high]; text ParseInteger64 rejects
    // also gives nullopt.
    auto number = [](const std::string& text, int64_t low, int64_t high) -> std::optional<int64_t> {
        const auto n = ParseInteger64(text);
        if (!n || *n < low || *n > high) return std::nullopt;
        return n;
    };
    if (a.given.count("--interval")) {
        const auto n = number(a.interval, ops::kMinSampleIntervalMs, ops::kMaxSampleIntervalMs);
        if (!n)
            return Fill(Tr("dx61x", "--interval: %1 není 100 až 60000 ms"), {Quoted(a.interval)});
        p.interval = milliseconds(*n);
    }
    if (a.given.count("--duration")) {
        const auto n = number(a.duration, 1, kMaxDurationS);
        if (!n)
            return Fill(Tr("dx61x", "--duration: %1 není kladný počet sekund"),
                        {Quoted(a.duration)});
        p.duration = seconds(*n);
    }
    if (a.given.count("--output")) {
        if (a.output.empty())
            return Tr("dx61x", "--output: chybí soubor (nebo - pro standardní výstup)");
        p.output = a.output;
    }
    // The two options must come together: either one alone is refused, whatever its value.
    const bool rotate = a.given.count("--rotate-mb") > 0, keep = a.given.count("--keep") > 0;
    if (rotate != keep) return Tr("dx61x", "--rotate-mb a --keep patří k sobě");
    if (rotate) {
        // Relies on --output having been applied above, so "--output -" with --rotate-mb is
        // refused as well as leaving --output out.
        if (p.output == "-")
            return Tr("dx61x", "--rotate-mb: střídat lze jen soubory, ne standardní výstup");
        const auto mb = number(a.rotateMb, 1, kMaxRotateMb);
        if (!mb)
            return Fill(Tr("dx61x", "--rotate-mb: %1 není 1 až 1000000 MiB"), {Quoted(a.rotateMb)});
        const auto k = number(a.keep, 1, kMaxKeep);
        if (!k) return Fill(Tr("dx61x", "--keep: %1 není 1 až 1000 souborů"), {Quoted(a.keep)});
        // MiB to bytes: 5 << 20 = 5,242,880.
        p.rotateBytes = static_cast<uint64_t>(*mb) << 20;
        p.keep = static_cast<unsigned>(*k);
    }
    (void)jsonMode;
    return {};
}

json SampleJson(const ops::Sample& s, const json& line) {
    json doc = {{"command", "record"}, {"ok", s.ok()}, {"line", line}};
    // The millisecond part is the distance from the floored second, so it stays within 0..999;
    // 12.345 s into a minute gives ":12.345Z".
    const auto ms = time_point_cast<milliseconds>(s.wall);
    const std::time_t t = system_clock::to_time_t(floor<seconds>(ms));
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[48];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ",
                  static_cast<int>((ms - floor<seconds>(ms)).count()));
    doc["time"] = text;
    doc["local_time"] = ops::LocalIsoTime(s.wall);
    // A failed sample keeps the head and times but carries the error instead of the values.
    if (!s.ok()) {
        doc["error"] = {{"code", s.failure.status}, {"source", "module"}, {"text", s.failure.text}};
        return doc;
    }
    json inputs = json::array(), counters = json::array();
    for (unsigned i = 0; i < ops::kSampleInputs; ++i)
        inputs.push_back((s.inputs >> i & 1u) != 0);
    for (unsigned i = 0; i < ops::kSampleCounters; ++i)
        counters.push_back(
            {{"counter", i}, {"value", s.counters[i]}, {"running", (s.running >> i & 1u) != 0}});
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(s.status));
    doc["inputs"] = inputs;
    doc["counters"] = counters;
    doc["status"] = {{"value", s.status}, {"hex", hex}};
    return doc;
}

// Waits until the time given or a stop signal, whichever comes first; the signals stay
// blocked outside this wait, so that a sample under way is never cut short by one.
void WaitUntil(steady_clock::time_point when, const sigset_t& open) {
    while (!StopAsked()) {
        const auto left = when - steady_clock::now();
        if (left <= steady_clock::duration::zero()) return;
        // The time left, split for ppoll: 1.5 s becomes {1, 500000000}.
        const auto ns = duration_cast<nanoseconds>(left).count();
        const timespec ts{static_cast<time_t>(ns / 1'000'000'000),
                          static_cast<long>(ns % 1'000'000'000)};
        ::ppoll(nullptr, 0, &ts, &open);
    }
}

} // namespace

CLI::App* AddRecordCommand(CLI::App& app, RecordArguments& args) {
    CLI::App* record = app.add_subcommand("record");
    const std::pair<const char*, std::string*> options[] = {{"--interval", &args.interval},
                                                            {"--duration", &args.duration},
                                                            {"--output", &args.output},
                                                            {"--rotate-mb", &args.rotateMb},
                                                            {"--keep", &args.keep}};
    // Each option's callback adds its name to args.given when the option is parsed; args is
    // captured by reference and must outlive the parse.
    for (const auto& [name, value] : options) {
        const std::string n = name;
        record->add_option(n, *value)->each(
            [&args, n](const std::string&) { args.given.insert(n); });
    }
    return record;
}

// The same Parse on throwaway settings, so bad arguments are refused before a line is opened.
std::string CheckRecordArguments(const RecordArguments& args, bool jsonMode) {
    RecordSettings p;
    return Parse(args, jsonMode, p);
}

int RunRecord(const RecordArguments& args, const ops::ConnectionSpec& spec, bool jsonMode,
              std::ostream& out, std::ostream& err) {
    (void)out;
    RecordSettings p;
    // Refused with exit 2 before any signal is blocked, so no mask needs restoring.
    if (std::string why = Parse(args, jsonMode, p); !why.empty()) {
        err << "dx61x: " << Printable(why, true) << std::endl;
        return 2;
    }
    // The stop signals wait while a sample is taken and written; they are let in only
    // while the recording waits for the next one.
    sigset_t stops, open;
    sigemptyset(&stops);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&stops, s);
    ::pthread_sigmask(SIG_BLOCK, &stops, &open);
    sigdelset(&open, SIGINT);
    sigdelset(&open, SIGTERM);
    sigdelset(&open, SIGHUP);
    sigdelset(&open, SIGPIPE);
    // Every return after the blocking goes through finish, which sets the mask to open, with the
    // stop signals unblocked.
    auto finish = [&](int code) {
        ::pthread_sigmask(SIG_SETMASK, &open, nullptr);
        return code;
    };

    // CSV files start with the header and are continued only if they begin with it; JSON files get
    // no header and are continued only if they begin like a SampleJson document, whose first key
    // is "command".
    RecordFile sink(p.output, p.rotateBytes, p.keep,
                    jsonMode ? std::string() : std::string(ops::kSampleCsvHeader),
                    jsonMode ? "{\"command\":\"record\"" : std::string(ops::kSampleCsvHeader));
    if (std::string why = sink.Open(); !why.empty()) {
        err << "dx61x: " << Printable(why, true) << std::endl;
        return finish(1);
    }
    ops::ScopedLink line;
    if (ops::Outcome o = line.Open(spec); !o.ok()) {
        err << "dx61x: " << Printable(Tr("dx61x", "Chyba inicializace připojení - ") + o.text)
            << " " << Fill(Tr("dx61x", "(kód %1)"), {std::to_string(o.status)}) << std::endl;
        return finish(1);
    }
    const json lineJson = LineJson(spec);
    const auto start = steady_clock::now();
    const auto end = p.duration ? std::optional(start + *p.duration) : std::nullopt;
    ops::SampleSchedule schedule(p.interval, start);
    // A sample whose due time reaches the end of the duration is not taken.
    while (!StopAsked() && (!end || schedule.Due() < *end)) {
        WaitUntil(schedule.Due(), open);
        if (StopAsked()) break;
        const ops::Sample s = ops::TakeSample(line.link());
        const std::string row = jsonMode ? JsonLine(SampleJson(s, lineJson)) : ops::SampleCsvRow(s);
        // A write failure ends the run at once with exit 1; rows already written stay.
        if (std::string why = sink.Row(row); !why.empty()) {
            err << "dx61x: " << Printable(why, true) << std::endl;
            return finish(1);
        }
        // The schedule learns when this sample finished, after its row was written.
        schedule.Taken(steady_clock::now());
    }
    const int signal = StopSignal();
    // SIGHUP and SIGPIPE give 128 plus their number, such as 141 for SIGPIPE; SIGINT, SIGTERM and
    // the end of the duration give 0.
    if (signal == SIGHUP || signal == SIGPIPE) return finish(128 + signal);
    return finish(0);
}

} // namespace dx::cli
