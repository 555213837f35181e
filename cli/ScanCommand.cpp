#include "ScanCommand.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <iostream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <sys/ioctl.h>
#include <tuple>
#include <unistd.h>

#include "AddressList.h"
#include "Arguments.h"
#include "CommandTexts.h"
#include "ConfigValues.h"
#include "LineSettings.h"
#include "QuotedText.h"
#include "Scan.h"
#include "ScanTiming.h"
#include "Tr.h"

namespace dx::cli {
namespace {

using json = nlohmann::ordered_json;
using std::chrono::milliseconds;

// --retries: confirming passes at most.
constexpr uint64_t kMaxConfirmRounds = 10;
// Ctrl+C during a scan: what a shell reports for a program ended by SIGINT.
constexpr int kExitInterrupted = 130;

std::atomic<bool> gStop{false};

extern "C" void OnScanInterrupt(int) {
    gStop = true;
}

// The comma-separated items; an empty one (",", "a,,b", "a,") is refused by the caller.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        const size_t comma = text.find(',', from);
        parts.push_back(text.substr(from, comma - from));
        if (comma == std::string::npos) return parts;
        from = comma + 1;
    }
}

// "--speeds: prázdná hodnota" for an option given without a value, or an item list with
// an empty item; "" when the value can be read.
std::string EmptyValue(const ScanArguments& a, const char* option, const std::string& value,
                       bool list) {
    if (!a.given.count(option)) return {};
    if (value.empty()) return Fill(Tr("dx61x", "%1: chybí hodnota"), {option});
    if (list)
        for (const std::string& item : Split(value))
            if (item.empty())
                return Fill(Tr("dx61x", "%1: prázdná položka v seznamu %2"),
                            {option, Quoted(value)});
    return {};
}

// The plan the options make; the message that refuses them, or "".
std::string PlanOf(const ScanArguments& a, const ops::ConnectionSpec& spec, ops::ScanPlan& plan) {
    plan.modbus = spec.kind == ikSerialModbus;
    for (auto [option, value, list] :
         {std::tuple{"--from", &a.from, false}, std::tuple{"--to", &a.to, false},
          std::tuple{"--speeds", &a.speeds, true}, std::tuple{"--parities", &a.parities, true},
          std::tuple{"--wait", &a.wait, false}, std::tuple{"--retries", &a.retries, false}})
        if (std::string why = EmptyValue(a, option, *value, list); !why.empty()) return why;
    auto address = [](const std::string& text, int byDefault, const char* option, int& into) {
        if (text.empty()) return into = byDefault, std::string();
        // Decimal only, as every number of dx61x (and the scan dialog's spin boxes).
        const auto v = ops::ParseDecimal(text, 255);
        if (!v) return Fill(Tr("dx61x", "%1: adresa %2 není 0 až 255"), {option, Quoted(text)});
        into = static_cast<int>(*v);
        return std::string();
    };
    int first = 0, last = 255;
    if (std::string why = address(a.from, 0, "--from", first); !why.empty()) return why;
    if (std::string why = address(a.to, 255, "--to", last); !why.empty()) return why;
    if (first > last)
        return Fill(Tr("dx61x", "--from %1 je větší než --to %2"),
                    {std::to_string(first), std::to_string(last)});
    plan.first = static_cast<uint8_t>(first);
    plan.last = static_cast<uint8_t>(last);

    plan.speedPositions.clear();
    if (spec.kind == ikLanConverter && !a.speeds.empty())
        return Tr("dx61x", "--speeds: LAN konvertor má rychlost sběrnice nastavenou v sobě, "
                           "hledá se jen podle adres");
    if (a.speeds.empty()) {
        plan.speedPositions.push_back(PositionOfSpeed(spec.speed));
    } else if (a.speeds == "all") {
        for (int i = 0; i < static_cast<int>(kSpeedTable.size()); ++i)
            plan.speedPositions.push_back(i);
    } else {
        for (const std::string& text : Split(a.speeds)) {
            TModuleConfig scratch;
            if (std::string why = ops::ApplySetting(scratch, ops::Setting::Speed, text);
                !why.empty())
                return "--speeds: " + why;
            const int position = scratch.SpeedCode;
            if (std::find(plan.speedPositions.begin(), plan.speedPositions.end(), position) ==
                plan.speedPositions.end())
                plan.speedPositions.push_back(position);
        }
    }

    plan.parityPositions.clear();
    if (!a.parities.empty() && !plan.modbus)
        return Tr("dx61x", "--parities: parita se zkouší jen s Modbus RTU (--modbus)");
    if (a.parities.empty()) {
        plan.parityPositions.push_back(spec.parity);
    } else if (a.parities == "all") {
        plan.parityPositions = {0, 1, 2};
    } else {
        for (const std::string& text : Split(a.parities)) {
            TModuleConfig scratch;
            if (std::string why = ops::ApplySetting(scratch, ops::Setting::Parity, text);
                !why.empty())
                return "--parities: " + why;
            const int position = scratch.Parity;
            if (std::find(plan.parityPositions.begin(), plan.parityPositions.end(), position) ==
                plan.parityPositions.end())
                plan.parityPositions.push_back(position);
        }
    }

    // The likely ones first: the line's configured speed, then the common ones.
    plan.speedPositions = ops::LikelySpeedOrder(plan.speedPositions, PositionOfSpeed(spec.speed));
    if (plan.modbus) plan.parityPositions = ops::LikelyParityOrder(plan.parityPositions);
    plan.firstSpeedOnly = a.firstSpeed;

    plan.userWait = milliseconds(0);
    if (!a.wait.empty()) {
        const auto v = ops::ParseDecimal(a.wait, ops::kMaxScanWait.count());
        if (!v || *v < 1)
            return Fill(Tr("dx61x", "--wait: %1 není 1 až 65535 ms"), {Quoted(a.wait)});
        plan.userWait = milliseconds(*v);
    }

    // One confirming pass unless left out; more for a line known to lose replies.
    plan.confirmRounds = 1;
    if (!a.retries.empty()) {
        const auto v = ops::ParseDecimal(a.retries, kMaxConfirmRounds);
        if (!v) return Fill(Tr("dx61x", "--retries: %1 není 0 až 10"), {Quoted(a.retries)});
        plan.confirmRounds = static_cast<int>(*v);
    }
    if (a.noConfirm) plan.confirmRounds = 0;
    return {};
}

// "even", "odd", "none": the command line's names, as --parity takes them.
std::string ParityKey(int position) {
    TModuleConfig config;
    config.Parity = static_cast<uint8_t>(position);
    return ops::SettingText(config, ops::Setting::Parity);
}

std::string SpeedText(int position) {
    return std::to_string(SpeedOfPosition(position)) + " Bd";
}

// "0:07", "12:30", "1:02:03".
std::string Duration(milliseconds span) {
    const long long s = std::max<long long>(0, span.count() / 1000);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

std::string PassName(int speed, int parity) {
    std::string name = SpeedText(speed);
    if (parity >= 0) name += Tr("dx61x", ", parita ") + std::string(Tr("dx", kParityNames[parity]));
    return name;
}

std::string HitText(const ops::ScanHit& h) {
    std::string text =
        Tr("dx61x", "adresa ") + std::to_string(h.address) + "  " + SpeedText(h.speedPosition);
    if (h.parityPosition >= 0)
        text += Tr("dx61x", "  parita ") + std::string(Tr("dx", kParityNames[h.parityPosition]));
    return text + "  " + h.name + "  v." + h.version;
}

json ModulesJson(const std::vector<ops::ScanHit>& found) {
    json modules = json::array();
    for (const ops::ScanHit& h : found)
        modules.push_back(
            {{"address", h.address},
             {"speed", SpeedOfPosition(h.speedPosition)},
             {"parity", h.parityPosition >= 0 ? json(ParityKey(h.parityPosition)) : json(nullptr)},
             {"name", h.name},
             {"version", h.version},
             {"firmware", h.firmware}});
    return modules;
}

json UnidentifiedJson(const std::vector<ops::ScanUnidentified>& rows) {
    json list = json::array();
    for (const ops::ScanUnidentified& u : rows)
        list.push_back(
            {{"address", u.address},
             {"speed", SpeedOfPosition(u.speedPosition)},
             {"parity", u.parityPosition >= 0 ? json(ParityKey(u.parityPosition)) : json(nullptr)},
             {"reason", ops::TroubleKey(u.trouble)},
             {"text", ops::TroubleText(u.trouble)}});
    return list;
}

// The terminal's width in columns; 80 when it cannot be told.
int TerminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

} // namespace

// "[######......] 12/256  adresa 11, 9600 Bd, uplynulo 0:01, zbývá asi 0:13", cut to
// fit `columns - 1` characters (a line as wide as the terminal would wrap at once on
// some terminals, and "\r" would no longer return to its start): the bar goes first,
// then the times, then the pass.
std::string ProgressLine(const ops::ScanProgress& p, int columns) {
    const size_t room = static_cast<size_t>(std::max(columns - 1, 10));
    const std::string count = std::to_string(p.done) + "/" + std::to_string(p.total);
    const std::string where =
        "  " +
        Fill(p.confirming ? Tr("dx61x", "potvrzení: adresa %1, %2") : Tr("dx61x", "adresa %1, %2"),
             {std::to_string(p.address), PassName(p.speedPosition, p.parityPosition)});
    const std::string times = Fill(Tr("dx61x", ", uplynulo %1, zbývá asi %2"),
                                   {Duration(p.elapsed), Duration(p.remaining)});
    auto width = [](const std::string& text) { // characters, not bytes
        size_t n = 0;
        for (unsigned char c : text)
            n += (c & 0xC0) != 0x80;
        return n;
    };
    std::string tail = count + where + times;
    if (width(tail) > room) tail = count + where;
    if (width(tail) > room) tail = count;
    const size_t left = room > width(tail) + 3 ? room - width(tail) - 3 : 0;
    const size_t barWidth = std::min<size_t>(30, left);
    std::string line;
    if (barWidth >= 5) {
        const size_t filled = p.total ? p.done * barWidth / p.total : 0;
        line = "[" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "] ";
    }
    line += tail;
    if (width(line) > room) line = count.substr(0, room);
    return line;
}

CLI::App* AddScanCommand(CLI::App& app, ScanArguments& args) {
    CLI::App* scan = app.add_subcommand("scan");
    // A callback rather than a plain string: it runs for an empty value too, which is
    // then refused (PlanOf), not taken as not given.
    for (auto [name, value] :
         {std::pair{"--from", &args.from}, std::pair{"--to", &args.to},
          std::pair{"--speeds", &args.speeds}, std::pair{"--parities", &args.parities},
          std::pair{"--wait", &args.wait}, std::pair{"--retries", &args.retries}})
        scan->add_option_function<std::string>(
            name, [&args, value = value, option = std::string(name)](const std::string& text) {
                *value = text;
                args.given.insert(option);
            });
    scan->add_flag("--first-speed", args.firstSpeed);
    scan->add_flag("--no-confirm", args.noConfirm);
    return scan;
}

std::string CheckScanArguments(const ScanArguments& args, const ops::ConnectionSpec& spec) {
    ops::ScanPlan plan;
    return PlanOf(args, spec, plan);
}

int RunScan(const ScanArguments& args, const ops::ConnectionSpec& spec, bool asJson,
            std::ostream& out, std::ostream& err) {
    ops::ScanPlan plan;
    if (std::string why = PlanOf(args, spec, plan); !why.empty()) {
        err << "dx61x: " << why << std::endl;
        return kExitUsage;
    }
    gStop = false;
    struct sigaction action {};
    action.sa_handler = &OnScanInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    // A line that rewrites itself on a terminal, as wide as the terminal; a line per
    // speed (and parity) elsewhere.
    const bool bar = &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
    ops::ScanListener listener;
    if (bar)
        listener.step = [&err](const ops::ScanProgress& p) {
            err << "\r" << ProgressLine(p, TerminalColumns(STDERR_FILENO)) << "\x1b[K"
                << std::flush;
        };
    // As text, a row is written the moment the address answers; JSON is one document
    // at the end.
    if (!asJson) {
        listener.found = [&out, &err, bar](const ops::ScanHit& h) {
            if (bar) err << "\r\x1b[K" << std::flush;
            out << HitText(h) << std::endl;
        };
        listener.unidentified = [&out, &err, bar](const ops::ScanUnidentified& u) {
            if (bar) err << "\r\x1b[K" << std::flush;
            out << ops::UnidentifiedText(u) << "  " << PassName(u.speedPosition, u.parityPosition)
                << std::endl;
        };
    }
    listener.passDone = [&err, bar](int speed, int parity, size_t found) {
        if (bar) err << "\r\x1b[K";
        err << PassName(speed, parity) << Tr("dx61x", ": nalezeno modulů ") << found << std::endl;
    };

    const ops::ScanResult result = ops::ScanBus(spec, plan, listener, gStop);
    if (bar) err << "\r\x1b[K" << std::flush;
    const bool failed = result.end == ops::ScanEnd::Failed;
    const bool stopped = result.end == ops::ScanEnd::Stopped;
    // The modules found are the line overview's rows when it is given no addresses, as
    // after a scan in the window; a settings file that cannot be written costs only that.
    if (!result.found.empty() && !args.settingsFile.empty()) {
        std::vector<uint8_t> addresses;
        for (const ops::ScanHit& hit : result.found)
            addresses.push_back(hit.address);
        (void)ops::SaveLineList(args.settingsFile, ops::LineList::LastScan, addresses);
    }

    if (asJson) {
        // One document whatever happened: what was found so far survives a failed line
        // and a stop.
        json doc{{"command", "scan"}, {"ok", !failed}};
        if (failed) doc["error"] = {{"code", result.failure.status}, {"text", result.failure.text}};
        doc["stopped"] = stopped;
        doc["first_speed_stop"] = result.stoppedAtFirstSpeed;
        doc["asked"] = result.asked;
        doc["confirm_asked"] = result.confirmAsked; // asked again, beside `asked`
        doc["elapsed_ms"] = result.elapsed.count();
        doc["modules"] = ModulesJson(result.found);
        doc["unidentified"] = UnidentifiedJson(result.unidentified);
        doc["noise"] = result.noiseAround.empty()
                           ? json(nullptr)
                           : json{{"addresses", result.noiseAround},
                                  {"text", ops::NoiseText(result.noiseAround)}};
        out << doc.dump() << std::endl;
    }
    if (failed) {
        const std::string prefix = result.notOpened ? Tr("dx61x", kInitFailedPrefix) : "";
        err << "dx61x: " << prefix << result.failure.text << " "
            << Fill(Tr("dx61x", "(kód %1)"), {std::to_string(result.failure.status)}) << std::endl;
        return kExitModuleError;
    }
    if (!asJson) {
        if (!result.noiseAround.empty()) out << ops::NoiseText(result.noiseAround) << std::endl;
        out << Fill(stopped ? Tr("dx61x", "Zastaveno. Nalezené moduly: %1")
                            : Tr("dx61x", "Hotovo. Nalezené moduly: %1"),
                    {std::to_string(result.found.size())});
        if (!result.unidentified.empty())
            out << Fill(Tr("dx61x", ", neidentifikované adresy: %1"),
                        {std::to_string(result.unidentified.size())});
        out << " (" << Duration(result.elapsed) << ")";
        if (result.confirmAsked > 0)
            out << Fill(Tr("dx61x", ", potvrzeno znovu: %1 adres"),
                        {std::to_string(result.confirmAsked)});
        if (result.stoppedAtFirstSpeed)
            out << Tr("dx61x", ", další rychlosti vynechány (--first-speed)");
        out << std::endl;
    }
    return stopped ? kExitInterrupted : kExitDone;
}

} // namespace dx::cli
