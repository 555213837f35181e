/*
 * Runs the overview and config backup commands on an opened line, with the address list resolved
 * beforehand from --addresses or from the settings file's last scan. RunOverview drives
 * ops::LineOverview one polling round at a time and prints each module's row as a text line, or as
 * one JSON document per module per round. With --watch it repeats rounds on a fixed start-to-start
 * interval until a stop is asked. RunBackup hands the list to ops::BackupLine, echoes each entry
 * in text mode, then reports the whole result as one document or a summary. Both pass Stop so the
 * ops layer checks the same stop flag StopAsked reads.
 */
#include "OverviewCommand.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "AddressList.h"
#include "Arguments.h"
#include "CommandTexts.h"
#include "ConfigValues.h"
#include "LineBackup.h"
#include "Output.h"
#include "Overview.h"
#include "SafeText.h"
#include "Signals.h"
#include "Tr.h"

namespace dx::cli {
namespace {

using namespace std::chrono;

// Whole seconds go through gmtime_r and strftime, and the epoch milliseconds modulo 1000 are
// appended, so a time 250 ms into a second ends in ".250Z".
std::string Utc(system_clock::time_point when) {
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
    const std::time_t t = system_clock::to_time_t(when);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[48];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms));
    return text;
}

// Local time of day only, as HH:MM:SS, for the text output.
std::string Local(system_clock::time_point when) {
    const std::time_t t = system_clock::to_time_t(when);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// "1.25": milliseconds with two decimals, from microseconds.
std::string Ms(microseconds span) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(span.count()) / 1000.0);
    return text;
}

// Truncated, not rounded, to hundredths: 1257 µs becomes 1257 / 10 = 125, then 1.25, while Ms
// prints the same span as "1.26".
double MsValue(microseconds span) {
    return static_cast<double>(span.count() / 10) / 100.0;
}

// The address, the model and firmware (or "?" when not identified), then either the failure and
// since when or the inputs, counters and status bit names ("-" when none), and last the health
// counts and round trip.
std::string RowText(const ops::OverviewRow& row) {
    std::string text = Fill(Tr("dx61x", "adresa %1"), {std::to_string(row.address)});
    text += "  " +
            (row.identified ? row.identity.model + " v." + row.identity.version : std::string("?"));
    if (row.failing) {
        text += "  " + Fill(Tr("dx61x", "NEODPOVÍDÁ od %1 – %2"),
                            {Local(row.failingSince), row.health.lastFailure});
    } else {
        const ops::ModuleValues& v = row.values;
        text += "  DIN " + ops::BitsText(v.inputs);
        // Bit n of running tells whether counter n runs; running 0b10 marks CNT1 running and CNT0
        // stopped.
        for (unsigned n = 0; n < kCounterCount; ++n)
            text += "  CNT" + std::to_string(n) + " " + std::to_string(v.counters[n]) +
                    ((v.running >> n) & 1u ? Tr("dx61x", " běží") : Tr("dx61x", " stojí"));
        const std::string bits = ops::StatusBitsText(v.status);
        text += Tr("dx61x", "  status ") + (bits.empty() ? std::string("-") : bits);
    }
    text += Fill(Tr("dx61x", "  odpovědi %1  chyby %2  odezva %3 ms"),
                 {std::to_string(row.health.answered), std::to_string(row.health.failed),
                  Ms(row.health.roundTrip)});
    return text;
}

// round and roundTime describe the whole polling round, so every row of one round carries the same
// values, while "time" is taken anew for each row.
json RowJson(const ops::OverviewRow& row, uint64_t round, microseconds roundTime) {
    json doc = {{"time", Utc(system_clock::now())}, {"round", round}, {"address", row.address}};
    doc["model"] = row.identified ? json(row.identity.model) : json(nullptr);
    doc["firmware"] = row.identified ? json(row.identity.version) : json(nullptr);
    // Values are left out of a failing row and of one without values, so readers must treat
    // inputs, counters and status as optional.
    if (!row.failing && row.hasValues) {
        const ops::ModuleValues& v = row.values;
        doc["inputs"] = {{"bits", ops::BitsText(v.inputs)}, {"value", v.inputs}};
        json counters = json::array();
        for (unsigned n = 0; n < kCounterCount; ++n)
            counters.push_back({{"counter", n},
                                {"value", v.counters[n]},
                                {"running", ((v.running >> n) & 1u) != 0}});
        doc["counters"] = counters;
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", v.status);
        json set = json::array();
        // "set" lists the numbers of the set bits, lowest first: status 0x5 gives [0, 2].
        for (unsigned bit = 0; bit < kStatusBits; ++bit)
            if ((v.status >> bit) & 1u) set.push_back(bit);
        doc["status"] = {{"value", v.status},
                         {"hex", hex},
                         {"names", ops::StatusBitsText(v.status)},
                         {"set", set}};
    }
    doc["health"] = {{"answered", row.health.answered},
                     {"failed", row.health.failed},
                     {"last_failure", row.health.lastFailure.empty()
                                          ? json(nullptr)
                                          : json(row.health.lastFailure)},
                     {"round_trip_ms", MsValue(row.health.roundTrip)}};
    doc["round_ms"] = MsValue(roundTime);
    // A failing row is still written, with ok false; its error code and text come from the
    // module's last failure.
    if (row.failing) {
        doc["failing_since"] = Utc(row.failingSince);
        doc["error"] = {{"code", row.health.lastFailureStatus},
                        {"source", "module"},
                        {"text", row.health.lastFailure}};
    }
    return doc;
}

// Waits until `until` in short steps, so that Ctrl+C ends the wait at once; a reader of
// standard output that has gone ends it as SIGPIPE would.
void WaitUntil(steady_clock::time_point until) {
    // A poll that asks for no events still reports POLLERR, which a pipe's write end gets once its
    // reader has closed; each step is at most 20 ms, so a stop request is noticed within about
    // that time.
    while (!StopAsked()) {
        const auto left = until - steady_clock::now();
        if (left <= steady_clock::duration::zero()) return;
        pollfd out{STDOUT_FILENO, 0, 0};
        const auto step = std::min<steady_clock::duration>(left, milliseconds(20));
        if (::poll(&out, 1, static_cast<int>(duration_cast<milliseconds>(step).count())) > 0 &&
            (out.revents & POLLERR))
            AskStop(SIGPIPE);
    }
}

// StopAsked wrapped as a plain function to hand to the ops layer as its stop check.
bool Stop() {
    return StopAsked();
}

} // namespace

// Gives "" with args.list filled, or the refusing message; --addresses, when given, is used alone
// and never merged with the saved list.
std::string ResolveAddresses(OverviewArguments& args, const std::filesystem::path& settingsFile) {
    if (args.addressesGiven) {
        std::string why;
        const auto list = ops::ParseAddressList(args.addresses, why);
        if (!list) return "--addresses: " + why;
        args.list = *list;
        return {};
    }
    args.list = ops::LoadLineList(settingsFile, ops::LineList::LastScan);
    // An empty saved list is refused the same way as a settings file without one.
    if (args.list.empty())
        return Fill(Tr("dx61x", "nejsou známy adresy modulů: zadejte --addresses SEZNAM "
                                "(například 1-5,8), nebo nejdříve vyhledejte moduly "
                                "(dx61x scan nebo okno Vyhledání modulů); soubor nastavení %1 "
                                "adresy posledního vyhledání nemá"),
                    {settingsFile.string()});
    return {};
}

int RunOverview(const OverviewArguments& args, const ops::ConnectionSpec& spec, bool jsonMode,
                std::ostream& out, std::ostream& err) {
    Output output("overview", jsonMode, &spec, out, err);
    ops::ScopedLink line;
    // The link is opened only after the addresses are known; a failure ends the command with the
    // module's code before any round.
    if (ops::Outcome o = line.Open(spec); !o.ok())
        return output.Failure(o, Tr("dx61x", kInitFailedPrefix));
    ops::LineOverview overview(args.list);
    // Stays false if the first round is cut short, so a one-shot run without a single finished
    // round never exits with kExitDone.
    bool allAnswered = false;
    do {
        const auto start = steady_clock::now();
        // A false return ends the loop without printing that round's rows.
        if (!overview.PollRound(line.link(), Stop)) break;
        allAnswered = true;
        if (!jsonMode && args.watch)
            output.Lines(Fill(Tr("dx61x", "%1  kolo %2: %3 modulů, %4 ms\n"),
                              {Local(system_clock::now()), std::to_string(overview.Rounds()),
                               std::to_string(overview.Rows().size()), Ms(overview.LastRound())}));
        for (const ops::OverviewRow& row : overview.Rows()) {
            // Recomputed each round, so with --watch only the last finished round counts.
            allAnswered = allAnswered && !row.failing;
            if (jsonMode)
                output.Document(RowJson(row, overview.Rounds(), overview.LastRound()),
                                !row.failing);
            else
                output.Lines(RowText(row) + "\n");
        }
        if (!jsonMode && !args.watch)
            output.Lines(Fill(Tr("dx61x", "kolo: %1 modulů, %2 ms\n"),
                              {std::to_string(overview.Rows().size()), Ms(overview.LastRound())}));
        if (!args.watch) break;
        // Measured from the round's start: a 300 ms round with a 1000 ms watch waits about 700 ms,
        // and a round longer than the interval starts the next one at once.
        WaitUntil(start + *args.watch);
    } while (!StopAsked());
    // With --watch, Ctrl+C or SIGTERM is the normal way out and gives kExitDone whatever the
    // modules answered; any other stop signal, such as the SIGPIPE WaitUntil raises, gives
    // kExitSignal plus its number, with no stop document written.
    if (args.watch) {
        const int signal = StopSignal();
        return signal == 0 || signal == SIGINT || signal == SIGTERM ? kExitDone
                                                                    : kExitSignal + signal;
    }
    // A one-shot round cut short by a signal writes the stop failure; otherwise any failing module
    // gives the module error exit.
    if (StopAsked()) return output.Stopped(StopSignal(), {});
    return allAnswered ? kExitDone : kExitModuleError;
}

int RunBackup(const OverviewArguments& args, const ops::ConnectionSpec& spec, bool jsonMode,
              std::ostream& out, std::ostream& err) {
    Output output("config backup", jsonMode, &spec, out, err);
    ops::ScopedLink line;
    if (ops::Outcome o = line.Open(spec); !o.ok())
        return output.Failure(o, Tr("dx61x", kInitFailedPrefix));
    const ops::BackupReport report =
        ops::BackupLine(line.link(), args.list, args.folder, args.note, Stop,
                        [&](size_t, size_t, const ops::BackupEntry& entry) {
                            if (!jsonMode) output.Lines(ops::BackupEntryText(entry) + "\n");
                            return !StopAsked();
                        });
    json modules = json::array();
    for (const ops::BackupEntry& e : report.modules) {
        json m = {{"address", e.address},
                  {"model", e.model.empty() ? json(nullptr) : json(e.model)},
                  {"file", e.file.empty() ? json(nullptr) : json(e.file.string())},
                  {"saved", e.saved}};
        // The failure text appears only on modules that were not saved.
        if (!e.saved) m["error"] = e.failure;
        modules.push_back(m);
    }
    const std::string summary = ops::BackupSummary(report, args.list.size());
    const json doc = {{"folder", args.folder},
                      {"modules", modules},
                      {"saved", report.Saved()},
                      {"asked", args.list.size()}};
    // A stopped report is treated as a stop only when a signal was asked; the summary and the
    // module list then go out with the stop document.
    if (report.stopped && StopAsked()) return output.Stopped(StopSignal(), summary, doc);
    // When report.complete says not every asked module was saved, the run ends as a module failure
    // carrying the same document.
    if (!report.complete(args.list.size()))
        return output.Fail(kExitModuleError, ErrorSource::Module, summary, doc);
    output.Result(doc, summary);
    return kExitDone;
}

} // namespace dx::cli
