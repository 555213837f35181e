#include "Commands.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <nlohmann/json.hpp>
#include <ostream>
#include <thread>

#include "CommandCodes.h"
#include "Language.h"
#include "LineSettings.h"
#include "ModuleStatus.h"
#include "Operations.h"
#include "Tr.h"
#include "Trace.h"

namespace dx::cli {
namespace {

using json = nlohmann::ordered_json;

// Texts the program's dialogs show, without their leading blank.
constexpr const char* kInitFailedPrefix = DX_TR_NOOP("dx61x", "Chyba inicializace připojení - ");
constexpr const char* kWriteDoneText = DX_TR_NOOP("dx61x", "Konfigurace zapsána.");
constexpr const char* kVerifyFailedText = DX_TR_NOOP("dx61x", "Chyba zápisu dat.");
constexpr const char* kOutputsWrittenText = DX_TR_NOOP("dx61x", "Data zapsána");
constexpr const char* kRestartedText = DX_TR_NOOP("dx61x", "Modul restartován.");
constexpr const char* kConnectedPrefix = DX_TR_NOOP("dx61x", "Připojen modul   ");
constexpr const char* kRestartNeededText =
    DX_TR_NOOP("dx61x", "Nové komunikační parametry platí po restartu modulu (dx61x restart).");

std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int) {
    gInterrupted = true;
}

// Ctrl+C (and a polite kill) end a watch between two polls.
void CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Sleeps the interval in short steps, so that Ctrl+C ends a watch at once.
void Wait(std::chrono::milliseconds interval) {
    const auto end = std::chrono::steady_clock::now() + interval;
    while (!gInterrupted) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
    }
}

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

const char* CommandName(Command c) {
    switch (c) {
    case Command::Identify:
        return "identify";
    case Command::ConfigShow:
        return "config show";
    case Command::ConfigSet:
        return "config set";
    case Command::Inputs:
        return "inputs";
    case Command::Outputs:
        return "outputs";
    case Command::Counters:
        return "counters";
    case Command::Counter:
        return "counter";
    case Command::Status:
        return "status";
    case Command::StatusClear:
        return "status clear";
    case Command::Restart:
        return "restart";
    case Command::Raw:
        return "raw";
    case Command::ConfigFile:
        return "config";
    case Command::Scan:
        return "scan";
    }
    return "";
}

json ErrorJson(const ops::Outcome& o) {
    return {{"code", o.status}, {"text", o.text}};
}

// Where results go: one JSON document per result, or Czech text.
class Output {
  public:
    Output(const Invocation& inv, std::ostream& out, std::ostream& err)
        : inv_(inv), out_(out), err_(err) {}
    bool jsonMode() const { return inv_.json; }

    // In JSON mode, one document: the command, ok, then the fields given.
    void Document(const json& doc, bool ok) {
        if (!jsonMode()) return;
        json head = {{"command", CommandName(inv_.command)}, {"ok", ok}};
        for (const auto& [key, value] : doc.items())
            head[key] = value;
        out_ << head.dump() << std::endl;
    }

    // A successful result: the document, or the text.
    void Result(const json& doc, const std::string& text) {
        if (jsonMode())
            Document(doc, true);
        else
            out_ << text << std::endl;
    }

    // A failure the module or the driver reported: exit 1.
    int Failure(const ops::Outcome& o, const std::string& prefix = {}, json more = {}) {
        json doc = {{"error", ErrorJson(o)}};
        if (more.is_object()) doc.update(more);
        Document(doc, false);
        err_ << "dx61x: " << prefix << o.text << Tr("dx61x", " (kód ") << o.status << ")"
             << std::endl;
        return kExitModuleError;
    }

    std::ostream& err() { return err_; }

  private:
    const Invocation& inv_;
    std::ostream& out_;
    std::ostream& err_;
};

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
    return doc;
}

std::string ConfigText(const TModuleConfig& config) {
    std::string text;
    for (const ops::SettingInfo& s : ops::kSettings) {
        std::string label = Tr("dx::ops", s.label);
        // Pad by characters, not bytes: the labels hold Czech letters.
        size_t chars = 0;
        for (const unsigned char c : label)
            if ((c & 0xC0) != 0x80) ++chars;
        label.append(chars < 24 ? 24 - chars : 1, ' ');
        text += label + ops::SettingDisplay(config, s.setting) + "\n";
    }
    text.pop_back();
    return text;
}

int ConfigSet(const Invocation& inv, const ops::Link& link, Output& output) {
    // The groups the settings belong to, in the order the dialogs write them.
    std::vector<ops::ConfigGroup> groups;
    for (const ops::ConfigGroup g : ops::kConfigGroups)
        for (const auto& [setting, text] : inv.settings)
            if (ops::InfoOf(setting).group == g && (groups.empty() || groups.back() != g))
                groups.push_back(g);

    for (const auto& [setting, text] : inv.settings) {
        TModuleConfig probe;
        ops::ApplySetting(probe, setting, text);
        if (setting != ops::Setting::Protocol || probe.Protocol != 1) continue;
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
    bool communication = false;
    const ops::RegisterResult* problem = nullptr;
    std::vector<ops::WriteReport> reports;
    reports.reserve(groups.size());
    for (const ops::ConfigGroup g : groups) {
        TModuleConfig image;
        if (ops::ReadResult r = ops::ReadGroup(link, g, image); !r.outcome.ok())
            return output.Failure(r.outcome, {}, {{"registers", registers}});
        const TModuleConfig before = image;
        for (const auto& [setting, text] : inv.settings)
            if (ops::InfoOf(setting).group == g) ops::ApplySetting(image, setting, text);
        const bool changed = !(image == before);
        reports.push_back(ops::WriteGroup(link, g, image));
        for (const ops::RegisterResult& one : reports.back().registers) {
            json entry = {{"register", one.reg},
                          {"group", ops::GroupName(g)},
                          {"written", one.wanted},
                          {"result", WriteStateName(one.state)}};
            if (one.state == ops::WriteState::Verified || one.state == ops::WriteState::Mismatch)
                entry["read_back"] = one.readBack;
            if (one.state == ops::WriteState::Failed) entry["error"] = ErrorJson(one.outcome);
            registers.push_back(entry);
            if (one.state == ops::WriteState::NotWritten) continue;
            lines += Fill(Tr("dx61x", "Registr %1: zapsáno %2"),
                          {std::to_string(one.reg), std::to_string(one.wanted)});
            if (one.state != ops::WriteState::Failed)
                lines += Tr("dx61x", ", přečteno ") + std::to_string(one.readBack);
            lines += "\n";
        }
        problem = reports.back().firstProblem();
        if (problem) break;
        if (g == ops::ConfigGroup::Communication && changed) communication = true;
    }

    if (problem && problem->state == ops::WriteState::Failed)
        return output.Failure(problem->outcome, {}, {{"registers", registers}});
    if (problem) {
        output.Document(
            {{"error", {{"register", problem->reg}, {"text", Tr("dx61x", kVerifyFailedText)}}},
             {"registers", registers}},
            false);
        output.err() << lines << "dx61x: " << Tr("dx61x", kVerifyFailedText)
                     << Tr("dx61x", " (registr ") << static_cast<unsigned>(problem->reg)
                     << Tr("dx61x", ": zapsáno ") << static_cast<unsigned>(problem->wanted)
                     << Tr("dx61x", ", přečteno ") << static_cast<unsigned>(problem->readBack)
                     << ")" << std::endl;
        return kExitVerify;
    }
    std::string text = lines + Tr("dx61x", kWriteDoneText);
    if (communication) text += std::string("\n") + Tr("dx61x", kRestartNeededText);
    output.Result({{"registers", registers}, {"restart_needed", communication}}, text);
    return kExitDone;
}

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

int Inputs(const Invocation& inv, const ops::Link& link, Output& output) {
    std::optional<uint8_t> last;
    do {
        uint8_t bits = 0;
        if (ops::Outcome o = ops::ReadInputs(link, bits); !o.ok()) return output.Failure(o);
        if (!inv.watch) {
            output.Result(InputsJson(bits), InputsText(bits));
            return kExitDone;
        }
        if (bits != last) {
            json doc = {{"time", UtcTime()}};
            doc.update(InputsJson(bits));
            output.Result(doc, LocalClock() + "  " + InputsText(bits));
            last = bits;
        }
        Wait(*inv.watch);
    } while (!gInterrupted);
    return kExitDone;
}

struct CounterState {
    std::array<uint32_t, kCounterCount> values{};
    uint8_t running = 0;
    bool operator==(const CounterState&) const = default;
};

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

int Counters(const Invocation& inv, const ops::Link& link, Output& output) {
    std::optional<CounterState> last;
    do {
        CounterState now;
        if (ops::Outcome o = ops::ReadCounterRun(link, now.running); !o.ok())
            return output.Failure(o);
        if (ops::Outcome o = ops::ReadCounters(link, now.values); !o.ok()) return output.Failure(o);
        if (!inv.watch) {
            output.Result(CountersJson(now), CountersText(now, false));
            return kExitDone;
        }
        if (now != last) {
            json doc = {{"time", UtcTime()}};
            doc.update(CountersJson(now));
            output.Result(doc, LocalClock() + "  " + CountersText(now, true));
            last = now;
        }
        Wait(*inv.watch);
    } while (!gInterrupted);
    return kExitDone;
}

int Counter(const Invocation& inv, const ops::Link& link, Output& output) {
    const unsigned n = inv.counter;
    ops::Outcome o;
    std::string text = "CNT" + std::to_string(n);
    const char* action = "";
    switch (inv.action) {
    case CounterAction::Start:
        o = ops::StartCounter(link, n);
        text += Tr("dx61x", " spuštěn");
        action = "start";
        break;
    case CounterAction::Stop:
        o = ops::StopCounter(link, n);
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
    output.Result(doc, text);
    return kExitDone;
}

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

int Raw(const Invocation& inv, const ops::Link& link, Output& output) {
    TTransaction t;
    t.Command = inv.raw[0];
    t.Object = inv.raw[1];
    t.D0 = inv.raw[2];
    t.D1 = inv.raw[3];
    t.D2 = inv.raw[4];
    t.D3 = inv.raw[5];
    t.D4 = inv.raw[6];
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
                      Tr("dx61x", kConnectedPrefix) + id.name);
        return kExitDone;
    }
    case Command::ConfigShow: {
        TModuleConfig config;
        if (ops::ReadResult r = ops::ReadConfig(link, config); !r.outcome.ok())
            return output.Failure(r.outcome);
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
        break;
    }
    return kExitUsage;
}

} // namespace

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

int RunCommand(const Invocation& inv, std::ostream& out, std::ostream& err) {
    Output output(inv, out, err);
    ops::ConnectionSpec spec;
    if (std::string why = ResolveConnection(inv.connection, spec); !why.empty()) {
        err << "dx61x: " << why << std::endl;
        return kExitUsage;
    }
    std::optional<Trace> trace;
    if (inv.verbose) trace.emplace(stderr);
    if (inv.command == Command::Scan) return RunScan(inv.scan, spec, inv.json, out, err);
    if (inv.watch) CatchInterrupt();
    ops::ScopedLink line;
    if (ops::Outcome o = line.Open(spec); !o.ok())
        return output.Failure(o, Tr("dx61x", kInitFailedPrefix));
    if (inv.command == Command::ConfigFile)
        return RunConfigFile(inv.configFile, line.link(), out, err);
    return RunOn(inv, line.link(), output);
}

int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    SetProgramLanguage(ChooseLanguage(std::vector<std::string>(argv + 1, argv + argc)));
    Parsed parsed = ParseArguments(argc, argv, out, err);
    if (const int* code = std::get_if<int>(&parsed)) return *code;
    return RunCommand(std::get<Invocation>(parsed), out, err);
}

} // namespace dx::cli
