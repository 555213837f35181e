/*
 * Carries out the commands that talk to one module and turns each result into either text or a
 * JSON document through Output. Main sets the language, parses the arguments and catches
 * exceptions. RunCommand resolves the connection and starts catching stop signals. It hands scan,
 * serve, record, overview and backup their connection spec to open their own line; for every other
 * command it opens a ScopedLink and dispatches to RunConfigFile or RunOn. The inputs and counters
 * watches share WatchState, which prints only changes and new failures, and Wait, which sleeps in
 * steps that notice a stop request.
 */
#include "Commands.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <nlohmann/json.hpp>
#include <ostream>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "CommandCodes.h"
#include "CommandTexts.h"
#include "Language.h"
#include "LineSettings.h"
#include "LineText.h"
#include "ModuleStatus.h"
#include "Operations.h"
#include "Output.h"
#include "SafeText.h"
#include "Signals.h"
#include "Tr.h"
#include "Trace.h"

namespace dx::cli {
namespace {

// Texts the program's dialogs show, without their leading blank.
constexpr const char* kOutputsWrittenText = DX_TR_NOOP("dx61x", "Data zapsána");
constexpr const char* kRestartedText = DX_TR_NOOP("dx61x", "Modul restartován.");
// The trailing blanks are part of the text printed right before the module's name.
constexpr const char* kConnectedPrefix = DX_TR_NOOP("dx61x", "Připojen modul   ");

// Sleeps the interval in short steps, so that Ctrl+C ends a watch at once. A reader of
// standard output that has gone (dx61x ... --watch | head -n 3) ends it as SIGPIPE
// would, without waiting for the next change to write.
void Wait(std::chrono::milliseconds interval) {
    // The end is fixed once, so the whole wait lasts the interval however many 20 ms steps it
    // takes; for example, 100 ms is five steps.
    const auto end = std::chrono::steady_clock::now() + interval;
    // A stop request ends the wait at once, leaving the rest of the interval unslept.
    while (!StopAsked()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return;
        // With no events requested, poll returns early only for error conditions on standard
        // output, so in the usual case it is just a sleep of one step.
        pollfd out{STDOUT_FILENO, 0, 0};
        const auto step =
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20));
        // POLLERR on standard output is recorded as a SIGPIPE stop, so the watch loop ends through
        // the same path as a real broken pipe.
        if (::poll(&out, 1,
                   static_cast<int>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(step).count())) > 0 &&
            (out.revents & POLLERR))
            AskStop(SIGPIPE);
    }
}

// Gives local wall-clock time with milliseconds, as "HH:MM:SS.mmm"; for example, 7 ms gets the
// "00" prefix and ends in ".007".
std::string LocalClock() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return std::string(text) + "." + (ms < 100 ? (ms < 10 ? "00" : "0") : "") + std::to_string(ms);
}

// Gives UTC time as ISO 8601 with milliseconds and a trailing Z; %03d pads 42 ms to ".042Z", and
// the 8-byte tail fits ".999Z" and its terminator.
std::string UtcTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t t = system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char tail[8];
    std::snprintf(tail, sizeof tail, ".%03dZ", static_cast<int>(ms));
    return std::string(text) + tail;
}

// What a watch last printed: a value, or a failed poll. A failed poll is a line of its
// own (JSON: ok false with the error), printed when the failure is new or another one;
// the watch goes on, and the first good poll after it prints the value again, changed
// or not, so that the reader sees the line came back.
template <typename Value> class WatchState {
  public:
    // Reports false only when the last line shown was a reading equal to this one. After a failure
    // line, or at the start, the value prints even if it has not changed.
    bool Changed(const Value& now) {
        if (shown_ == Shown::Reading && last_ == now) return false;
        last_ = now;
        shown_ = Shown::Reading;
        return true;
    }
    // Repeats of the same status code are suppressed while the watch is still failing; a different
    // code prints a new line. Two failures with the same code but different texts count as the
    // same failure.
    void Failed(const ops::Outcome& o, Output& output) {
        if (shown_ == Shown::Failure && failed_ == o.status) return;
        shown_ = Shown::Failure;
        failed_ = o.status;
        if (output.jsonMode())
            output.Document(
                {{"time", UtcTime()},
                 {"error", {{"code", o.status}, {"source", "module"}, {"text", o.text}}}},
                false);
        else
            output.Lines(
                LocalClock() + "  " +
                Fill(Tr("dx61x", "chyba: %1 (kód %2)"), {o.text, std::to_string(o.status)}) + "\n");
    }

  private:
    // Nothing is the starting state, so the first reading always prints even when it equals the
    // value-initialized last_, such as all inputs off.
    enum class Shown { Nothing, Reading, Failure };
    Shown shown_ = Shown::Nothing;
    Value last_{};
    uint32_t failed_ = 0;
};

// Builds the config document. Address, speed and validity get typed values; every other setting
// keeps its display text. A speed code outside kSpeedTable gives null, but the raw speed_code is
// always included. Validity is 0 when disabled, otherwise the low byte of the period. Raw register
// values follow, keyed by register number as a string, then the settings-file keys with their
// values.
json ConfigJson(const TModuleConfig& config) {
    json doc;
    for (const ops::SettingInfo& s : ops::kSettings) {
        const std::string text = ops::SettingText(config, s.setting);
        switch (s.setting) {
        case ops::Setting::Address:
            doc[s.jsonKey] = config.Address;
            break;
        case ops::Setting::Speed:
            doc[s.jsonKey] = config.SpeedCode < kSpeedTable.size()
                                 ? json(kSpeedTable[config.SpeedCode])
                                 : json(nullptr);
            doc["speed_code"] = config.SpeedCode;
            break;
        case ops::Setting::Validity:
            doc[s.jsonKey] = config.ValidityEnabled != 0 ? (config.ValidityPeriod & 0xFF) : 0;
            break;
        default:
            doc[s.jsonKey] = text;
            break;
        }
    }
    json registers = json::object();
    for (const ops::ConfigGroup g : ops::kConfigGroups)
        for (const uint8_t r : ops::GroupRegisters(g))
            registers[std::to_string(r)] = ops::RegisterValue(config, r);
    doc["registers"] = registers;
    json settings = json::object();
    for (const ops::FileKey& k : ops::FileKeys())
        settings[k.name] = ops::FileValueText(config, k);
    doc["settings"] = settings;
    return doc;
}

// Lists one setting per line, with each label padded to a 24-character column.
std::string ConfigText(const TModuleConfig& config) {
    std::string text;
    for (const ops::SettingInfo& s : ops::kSettings) {
        std::string label = Tr("dx::ops", s.label);
        // Pad by characters, not bytes: the labels hold Czech letters.
        size_t chars = 0;
        // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). A 20-character label
        // gets 4 blanks, and a label of 24 or more characters gets a single blank.
        for (const unsigned char c : label)
            if ((c & 0xC0) != 0x80) ++chars;
        label.append(chars < 24 ? 24 - chars : 1, ' ');
        text += label + ops::SettingDisplay(config, s.setting) + "\n";
    }
    // Drops the newline after the last setting.
    text.pop_back();
    return text;
}

// Writes the given settings group by group, reading each group first and writing it whole, and
// stops at the first group that fails or does not read back as written.
int ConfigSet(const Invocation& inv, const ops::Link& link, Output& output) {
    // The groups the settings belong to, in the order the dialogs write them.
    std::vector<ops::ConfigGroup> groups;
    // Groups follow kConfigGroups order, not the order the settings were given. Each group is
    // added at most once, because every setting of group g is seen while g is the outer loop's
    // group.
    for (const ops::ConfigGroup g : ops::kConfigGroups)
        for (const ops::Assignment& a : inv.settings)
            if (a.group() == g && (groups.empty() || groups.back() != g)) groups.push_back(g);

    // Applying each assignment to a blank config shows the value it sets. Only a setting that
    // switches Protocol to 1 triggers the firmware check, and that check happens before anything
    // is written.
    for (const ops::Assignment& a : inv.settings) {
        TModuleConfig probe;
        ops::ApplyAssignment(probe, a);
        if (a.reg() != reg::Protocol || probe.Protocol != 1) continue;
        ops::Identity id;
        if (ops::Outcome o = ops::Identify(link, id); !o.ok()) return output.Failure(o);
        if (id.firmware < kModbusFirmware) {
            return output.Failure(
                {module_status::BadValue,
                 Fill(Tr("dx61x", "modul %1 nezná protokol Modbus (až od verze 3.00)"),
                      {id.name})});
        }
    }

    json registers = json::array();
    std::string lines;
    std::string written; // the groups written whole, for the failure's text
    bool communication = false;
    const ops::RegisterResult* problem = nullptr;
    std::vector<ops::WriteReport> reports;
    reports.reserve(groups.size());
    // Names the groups written whole so far, for stop and failure messages.
    const auto doneText = [&] {
        return written.empty() ? std::string(Tr("dx61x", "nic nezapsáno"))
                               : Fill(Tr("dx61x", "zapsané skupiny: %1"), {written});
    };
    for (const ops::ConfigGroup g : groups) {
        // Checked before each group, so a stop leaves every earlier group fully written and the
        // next one untouched.
        if (StopAsked())
            return output.Stopped(StopSignal(), doneText(), {{"registers", registers}});
        // The group is read first, so its registers that no setting names are written back with
        // the module's own values.
        TModuleConfig image;
        if (ops::ReadResult r = ops::ReadGroup(link, g, image, GoOn); !r.outcome.ok()) {
            output.Lines(lines);
            return output.Failure(r.outcome, doneText() + "; ", {{"registers", registers}});
        } else if (r.stopped) {
            return output.Stopped(StopSignal(), doneText(), {{"registers", registers}});
        }
        // This copy is only used to decide whether a communication change needs the restart
        // notice.
        const TModuleConfig before = image;
        for (const ops::Assignment& a : inv.settings)
            if (a.group() == g) ops::ApplyAssignment(image, a);
        const bool changed = !(image == before);
        reports.push_back(ops::WriteGroup(link, g, image, GoOn));
        // Every register gets a JSON row. NotWritten rows get no text line, and Failed rows have
        // no read-back to show.
        for (const ops::RegisterResult& one : reports.back().registers) {
            registers.push_back(RegisterRowJson(one));
            if (one.state == ops::WriteState::NotWritten) continue;
            lines += Fill(Tr("dx61x", "Registr %1: zapsáno %2"),
                          {std::to_string(one.reg), std::to_string(one.wanted)});
            if (one.state != ops::WriteState::Failed)
                lines += Tr("dx61x", ", přečteno ") + std::to_string(one.readBack);
            lines += "\n";
        }
        // The group with the problem is not added to written, and later groups are skipped.
        problem = reports.back().firstProblem();
        if (problem) break;
        written += (written.empty() ? "" : ", ") + std::string(ops::GroupName(g));
        // The restart notice appears only if the communication values actually changed, not merely
        // because they were rewritten.
        if (g == ops::ConfigGroup::Communication && changed) communication = true;
    }

    // A stop that cut the writes short, with no problem or only an unwritten register, is reported
    // as stopped rather than as an error.
    if (StopAsked() && (!problem || problem->state == ops::WriteState::NotWritten)) {
        output.Lines(lines);
        return output.Stopped(StopSignal(), doneText(), {{"registers", registers}});
    }
    // A write the module rejected gets the module's failure exit code.
    if (problem && problem->state == ops::WriteState::Failed) {
        output.Lines(lines);
        return output.Failure(problem->outcome, doneText() + "; ", {{"registers", registers}});
    }
    // What remains is a register that read back differently: exit 3, with the register number in
    // the error object.
    if (problem) {
        output.Lines(lines);
        return output.Fail(
            kExitVerify, ErrorSource::Verify,
            Fill(Tr("dx61x", "%1 (registr %2: zapsáno %3, přečteno %4; %5)"),
                 {Tr("dx61x", kVerifyFailedText), std::to_string(problem->reg),
                  std::to_string(problem->wanted), std::to_string(problem->readBack), doneText()}),
            {{"error", {{"register", problem->reg}}}, {"registers", registers}});
    }
    std::string text = lines + Tr("dx61x", kWriteDoneText);
    if (communication) text += std::string("\n") + Tr("dx61x", kRestartNeededText);
    output.Result({{"registers", registers}, {"restart_needed", communication}}, text);
    return kExitDone;
}

// How a watch ends: Ctrl+C and SIGTERM are its ordinary end (exit 0); a closed pipe or
// a hang-up is not.
int WatchEnd() {
    const int signal = StopSignal();
    return signal == SIGINT || signal == SIGTERM ? kExitDone : kExitSignal + signal;
}

// Bit n is DINn, least significant bit first; for example, bits 5 gives "DIN0 1  DIN1 0  DIN2 1"
// and so on.
std::string InputsText(uint8_t bits) {
    std::string text;
    for (unsigned n = 0; n < kInputCount; ++n)
        text += (n ? "  DIN" : "DIN") + std::to_string(n) + " " + ((bits >> n) & 1u ? "1" : "0");
    return text;
}

json InputsJson(uint8_t bits) {
    json lines = json::array();
    for (unsigned n = 0; n < kInputCount; ++n)
        lines.push_back(((bits >> n) & 1u) != 0);
    return {{"bits", ops::BitsText(bits)}, {"value", bits}, {"inputs", lines}};
}

// Without --watch this is a single read whose failure is the exit code. With --watch, failures
// become lines and the loop goes on. The do-while makes at least one read even if a stop was
// already asked.
int Inputs(const Invocation& inv, const ops::Link& link, Output& output) {
    WatchState<uint8_t> watch;
    do {
        uint8_t bits = 0;
        const ops::Outcome o = ops::ReadInputs(link, bits);
        if (!inv.watch) {
            if (!o.ok()) return output.Failure(o);
            output.Result(InputsJson(bits), InputsText(bits));
            return kExitDone;
        }
        if (!o.ok()) {
            watch.Failed(o, output);
        } else if (watch.Changed(bits)) {
            json doc = {{"time", UtcTime()}};
            doc.update(InputsJson(bits));
            output.Result(doc, LocalClock() + "  " + InputsText(bits));
        }
        // Output that cannot be written ends the watch: exit 1 (a reader that went away
        // is the SIGPIPE it raised).
        if (output.Lost()) return StopAsked() ? WatchEnd() : kExitModuleError;
        Wait(*inv.watch);
    } while (!StopAsked());
    return WatchEnd();
}

// Defaulted equality compares the counts and the run mask together, so a watch prints when either
// one changes.
struct CounterState {
    std::array<uint32_t, kCounterCount> values{};
    uint8_t running = 0;
    bool operator==(const CounterState&) const = default;
};

// The watch puts all counters on one timestamped line; a single reading lists one counter per
// line.
std::string CountersText(const CounterState& c, bool oneLine) {
    std::string text;
    for (unsigned n = 0; n < kCounterCount; ++n) {
        if (n) text += oneLine ? "  " : "\n";
        text += "CNT" + std::to_string(n) + " " + std::to_string(c.values[n]) +
                ((c.running >> n) & 1u ? Tr("dx61x", " běží") : Tr("dx61x", " stojí"));
    }
    return text;
}

json CountersJson(const CounterState& c) {
    json list = json::array();
    for (unsigned n = 0; n < kCounterCount; ++n)
        list.push_back(
            {{"counter", n}, {"value", c.values[n]}, {"running", ((c.running >> n) & 1u) != 0}});
    return {{"counters", list}};
}

// Counts are read only after the run mask is read successfully, so o holds the first failure of
// the two reads.
int Counters(const Invocation& inv, const ops::Link& link, Output& output) {
    WatchState<CounterState> watch;
    do {
        CounterState now;
        ops::Outcome o = ops::ReadCounterRun(link, now.running);
        if (o.ok()) o = ops::ReadCounters(link, now.values);
        if (!inv.watch) {
            if (!o.ok()) return output.Failure(o);
            output.Result(CountersJson(now), CountersText(now, false));
            return kExitDone;
        }
        if (!o.ok()) {
            watch.Failed(o, output);
        } else if (watch.Changed(now)) {
            json doc = {{"time", UtcTime()}};
            doc.update(CountersJson(now));
            output.Result(doc, LocalClock() + "  " + CountersText(now, true));
        }
        // Output that cannot be written ends the watch: exit 1 (a reader that went away
        // is the SIGPIPE it raised).
        if (output.Lost()) return StopAsked() ? WatchEnd() : kExitModuleError;
        Wait(*inv.watch);
    } while (!StopAsked());
    return WatchEnd();
}

// Start and stop return the run mask as read back after the write; clear sends a mask holding only
// counter n (n = 2 gives 4); preset sends the value.
int Counter(const Invocation& inv, const ops::Link& link, Output& output) {
    const unsigned n = inv.counter;
    ops::Outcome o;
    std::optional<ops::RunChange> change;
    std::string text = "CNT" + std::to_string(n);
    const char* action = "";
    switch (inv.action) {
    case CounterAction::Start:
        change = ops::StartCounter(link, n);
        o = change->outcome;
        text += Tr("dx61x", " spuštěn");
        action = "start";
        break;
    case CounterAction::Stop:
        change = ops::StopCounter(link, n);
        o = change->outcome;
        text += Tr("dx61x", " zastaven");
        action = "stop";
        break;
    case CounterAction::Clear:
        o = ops::ClearCounters(link, static_cast<uint8_t>(1u << n));
        text += Tr("dx61x", " vynulován");
        action = "clear";
        break;
    case CounterAction::Preset:
        o = ops::PresetCounter(link, n, inv.preset);
        text += Tr("dx61x", " přednastaven na ") + std::to_string(inv.preset);
        action = "preset";
        break;
    }
    if (!o.ok()) return output.Failure(o);
    json doc = {{"counter", n}, {"action", action}};
    if (inv.action == CounterAction::Preset) doc["value"] = inv.preset;
    // running comes from the read-back mask, so the document shows the module's state even when
    // verification fails with exit 3.
    if (change) {
        doc["running"] = ((change->readBack >> n) & 1u) != 0;
        if (!change->verified)
            return output.Fail(kExitVerify, ErrorSource::Verify,
                               Fill(Tr("dx61x", "CNT%1: stav běhu se po zápisu (dvakrát) "
                                                "nepřečetl zpět, jak byl zapsán (běh čítačů %2)"),
                                    {std::to_string(n), ops::BitsText(change->readBack)}),
                               doc);
    }
    output.Result(doc, text);
    return kExitDone;
}

// Prints the status register in hex with the names of its set bits. Bits named "---" are left out
// of the bits object; when such a bit is set, it is listed as "bit N". For example, value 0x5
// gives set [0, 2].
int Status(const ops::Link& link, Output& output) {
    uint32_t value = 0;
    if (ops::Outcome o = ops::ReadStatusRegister(link, value); !o.ok()) return output.Failure(o);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", value);
    std::string text = Tr("dx61x", "Status registr ") + std::string(hex);
    json named = json::object();
    json set = json::array();
    std::string names;
    for (unsigned bit = 0; bit < kStatusBits; ++bit) {
        const bool on = (value >> bit) & 1u;
        const std::string name = StatusBitName(bit);
        if (name != "---") named[name] = on;
        if (!on) continue;
        set.push_back(bit);
        names += " " + (name != "---" ? name : "bit " + std::to_string(bit));
    }
    if (!names.empty()) text += ":" + names;
    output.Result({{"value", value}, {"hex", hex}, {"bits", named}, {"set", set}}, text);
    return kExitDone;
}

// Sends seven user-given bytes as one transaction and shows the reply.
int Raw(const Invocation& inv, const ops::Link& link, Output& output) {
    TTransaction t;
    t.Command = inv.raw[0];
    t.Object = inv.raw[1];
    t.D0 = inv.raw[2];
    t.D1 = inv.raw[3];
    t.D2 = inv.raw[4];
    t.D3 = inv.raw[5];
    t.D4 = inv.raw[6];
    // The request is captured before Exchange, because the reply is read back from the same
    // transaction fields afterwards.
    const json request = {{"address", link.address},
                          {"command", t.Command},
                          {"object", t.Object},
                          {"data", {t.D0, t.D1, t.D2, t.D3, t.D4}}};
    const ops::Outcome o = ops::Exchange(link, t);
    if (!o.ok()) return output.Failure(o, {}, {{"request", request}});
    const json reply = {{"status", t.Status}, {"data", {t.D0, t.D1, t.D2, t.D3, t.D4}}};
    char text[96];
    std::snprintf(text, sizeof text, "status %u  D0 %u  D1 %u  D2 %u  D3 %u  D4 %u", t.Status, t.D0,
                  t.D1, t.D2, t.D3, t.D4);
    output.Result({{"request", request}, {"reply", reply}}, text);
    return kExitDone;
}

// Dispatches the commands that need an open link. The commands handled elsewhere fall through to
// kExitUsage.
int RunOn(const Invocation& inv, const ops::Link& link, Output& output) {
    switch (inv.command) {
    case Command::Identify: {
        ops::Identity id;
        if (ops::Outcome o = ops::Identify(link, id); !o.ok()) return output.Failure(o);
        output.Result({{"address", link.address},
                       {"name", id.name},
                       {"model", id.model},
                       {"version", id.version},
                       {"firmware", id.firmware}},
                      Tr("dx61x", kConnectedPrefix) + Printable(id.name));
        return kExitDone;
    }
    case Command::ConfigShow: {
        TModuleConfig config;
        // If a stop cuts the read short, the message reports how many registers were read instead
        // of a configuration.
        if (ops::ReadResult r = ops::ReadConfig(link, config, GoOn); !r.outcome.ok())
            return output.Failure(r.outcome);
        else if (r.stopped)
            return output.Stopped(
                StopSignal(), Fill(Tr("dx61x", "přečteno registrů %1"), {std::to_string(r.read)}));
        output.Result({{"address", link.address}, {"config", ConfigJson(config)}},
                      ConfigText(config));
        return kExitDone;
    }
    case Command::ConfigSet:
        return ConfigSet(inv, link, output);
    case Command::Inputs:
        return Inputs(inv, link, output);
    case Command::Outputs: {
        if (ops::Outcome o = ops::WriteOutputs(link, inv.outputs); !o.ok())
            return output.Failure(o);
        output.Result({{"bits", ops::BitsText(inv.outputs)}, {"value", inv.outputs}},
                      Tr("dx61x", kOutputsWrittenText));
        return kExitDone;
    }
    case Command::Counters:
        return Counters(inv, link, output);
    case Command::Counter:
        return Counter(inv, link, output);
    case Command::Status:
        return Status(link, output);
    case Command::StatusClear: {
        if (ops::Outcome o = ops::ClearStatusRegister(link); !o.ok()) return output.Failure(o);
        output.Result(json::object(), Tr("dx61x", "Status registr vynulován."));
        return kExitDone;
    }
    case Command::Restart: {
        if (ops::Outcome o = ops::Restart(link); !o.ok()) return output.Failure(o);
        output.Result(json::object(), Tr("dx61x", kRestartedText));
        return kExitDone;
    }
    case Command::Raw:
        return Raw(inv, link, output);
    case Command::ConfigFile:
        break;          // carried out by RunConfigFile
    case Command::Scan: // opens its own line: see RunCommand
    case Command::Serve:
    case Command::Record:
    case Command::Overview:
    case Command::ConfigBackup:
        break;
    }
    return kExitUsage;
}

} // namespace

// Gives the JSON names of the write states; the empty text is returned only for values outside the
// enum.
const char* WriteStateName(ops::WriteState s) {
    switch (s) {
    case ops::WriteState::Verified:
        return "verified";
    case ops::WriteState::Mismatch:
        return "mismatch";
    case ops::WriteState::Failed:
        return "failed";
    case ops::WriteState::NotWritten:
        return "not_written";
    }
    return "";
}

// The group is taken from the register's first file key, and is Communication when the register
// has no keys. read_back appears only when the register was read back; error appears only for a
// failed write.
json RegisterRowJson(const ops::RegisterResult& one) {
    json keys = json::array();
    for (const ops::FileKey* k : ops::KeysOfRegister(one.reg))
        keys.push_back(k->name);
    json entry = {{"register", one.reg},
                  {"keys", keys},
                  {"setting", ops::SettingLabel(one.reg)},
                  {"group", ops::GroupName(ops::KeysOfRegister(one.reg).empty()
                                               ? ops::ConfigGroup::Communication
                                               : ops::KeysOfRegister(one.reg).front()->group)},
                  {"written", one.wanted},
                  {"result", WriteStateName(one.state)}};
    if (one.state == ops::WriteState::Verified || one.state == ops::WriteState::Mismatch)
        entry["read_back"] = one.readBack;
    if (one.state == ops::WriteState::Failed)
        entry["error"] = {
            {"code", one.outcome.status}, {"source", "module"}, {"text", one.outcome.text}};
    return entry;
}

// A refused connection exits with 2 before anything opens, and its output has no connection spec.
// The optional trace lives until this function returns, so -v covers the whole command.
int RunCommand(const Invocation& inv, std::ostream& out, std::ostream& err) {
    ops::ConnectionSpec spec;
    if (std::string why = ResolveConnection(inv.connection, spec); !why.empty()) {
        Output refused(CommandName(inv), inv.json, nullptr, out, err);
        return refused.Fail(kExitUsage, ErrorSource::Usage, why);
    }
    Output output(CommandName(inv), inv.json, &spec, out, err);
    if (inv.verbose)
        err << "dx61x: " << Fill(Tr("dx61x", "linka %1"), {Printable(output.lineText())})
            << std::endl;
    std::optional<Trace> trace;
    if (inv.verbose > 0) trace.emplace(stderr, inv.verbose);
    // Every way out closes the line: the signals only ask, the line's scope closes it.
    CatchStopSignals();
    if (inv.command == Command::Scan) return RunScan(inv.scan, spec, inv.json, out, err);
    if (inv.command == Command::Serve) return RunServe(inv.serve, spec, inv.verbose, out, err);
    if (inv.command == Command::Record) return RunRecord(inv.record, spec, inv.json, out, err);
    if (inv.command == Command::Overview)
        return RunOverview(inv.overview, spec, inv.json, out, err);
    if (inv.command == Command::ConfigBackup)
        return RunBackup(inv.overview, spec, inv.json, out, err);
    int code = kExitDone;
    {
        // The line's scope ends with this block, so the line is closed before the signal check
        // below.
        ops::ScopedLink line;
        if (ops::Outcome o = line.Open(spec); !o.ok())
            return output.Failure(o, Tr("dx61x", kInitFailedPrefix));
        code = inv.command == Command::ConfigFile
                   ? RunConfigFile(inv.configFile, line.link(), output)
                   : RunOn(inv, line.link(), output);
    }
    // A signal during a command that then ran to its end: the result stands, the exit
    // code tells of the signal (a watch has said its own).
    if (StopAsked() && code < kExitSignal && !inv.watch) return kExitSignal + StopSignal();
    return code;
}

// The language is chosen from the raw arguments before parsing, so parse and usage messages are
// already in the chosen language.
int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    SetProgramLanguage(ChooseLanguage(std::vector<std::string>(argv + 1, argv + argc)));
    bool asJson = false;
    // --json is found in the raw argv, so an exception thrown during parsing is still reported as
    // JSON; after a successful parse, inv.json decides instead.
    for (int i = 1; i < argc; ++i)
        asJson = asJson || std::string_view(argv[i]) == "--json";
    try {
        Parsed parsed = ParseArguments(argc, argv, out, err);
        if (const int* code = std::get_if<int>(&parsed)) return *code;
        const Invocation& inv = std::get<Invocation>(parsed);
        asJson = inv.json;
        try {
            return RunCommand(inv, out, err);
        } catch (const std::exception& e) {
            // The inner handler keeps the command's name in the error; the outer one below has no
            // parsed command and passes an empty name.
            Output output(CommandName(inv), asJson, nullptr, out, err);
            return output.Fail(kExitModuleError, ErrorSource::Internal,
                               Fill(Tr("dx61x", "vnitřní chyba: %1"), {e.what()}));
        }
    } catch (const std::exception& e) {
        Output output("", asJson, nullptr, out, err);
        return output.Fail(kExitModuleError, ErrorSource::Internal,
                           Fill(Tr("dx61x", "vnitřní chyba: %1"), {e.what()}));
    }
}

} // namespace dx::cli
