#include "ScanCommand.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <iostream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <unistd.h>

#include "Arguments.h"
#include "ConfigValues.h"
#include "IniInteger.h"
#include "LineSettings.h"
#include "Scan.h"
#include "ScanTiming.h"
#include "Tr.h"

namespace dx::cli {
namespace {

using json = nlohmann::ordered_json;
using std::chrono::milliseconds;

constexpr const char* kInitFailedPrefix = DX_TR_NOOP("dx61x", "Chyba inicializace připojení - ");
// Ctrl+C during a scan: what a shell reports for a program ended by SIGINT.
constexpr int kExitInterrupted = 130;

std::atomic<bool> gStop{false};

extern "C" void OnScanInterrupt(int) {
    gStop = true;
}

std::string Quoted(std::string_view text) {
    return "„" + std::string(text) + "“";
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream s(text);
    for (std::string part; std::getline(s, part, ',');)
        parts.push_back(part);
    return parts;
}

// The plan the options make; the message that refuses them, or "".
std::string PlanOf(const ScanArguments& a, const ops::ConnectionSpec& spec, ops::ScanPlan& plan) {
    plan.modbus = spec.kind == ikSerialModbus;
    auto address = [](const std::string& text, int byDefault, const char* option, int& into) {
        if (text.empty()) return into = byDefault, std::string();
        const auto v = ParseInteger64(text);
        if (!v || *v < 0 || *v > 255)
            return Fill(Tr("dx61x", "%1: adresa %2 není 0 až 255"), {option, Quoted(text)});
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

    plan.userWait = milliseconds(0);
    if (!a.wait.empty()) {
        const auto v = ParseInteger64(a.wait);
        if (!v || *v < 1 || *v > ops::kMaxScanWait.count())
            return Fill(Tr("dx61x", "--wait: %1 není 1 až 65535 ms"), {Quoted(a.wait)});
        plan.userWait = milliseconds(*v);
    }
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

} // namespace

CLI::App* AddScanCommand(CLI::App& app, ScanArguments& args) {
    CLI::App* scan = app.add_subcommand("scan");
    scan->add_option("--from", args.from);
    scan->add_option("--to", args.to);
    scan->add_option("--speeds", args.speeds);
    scan->add_option("--parities", args.parities);
    scan->add_option("--wait", args.wait);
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

    // A bar that rewrites itself on a terminal; a line per speed (and parity) elsewhere.
    const bool bar = &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
    ops::ScanListener listener;
    if (bar)
        listener.step = [&err](const ops::ScanProgress& p) {
            constexpr size_t kWidth = 30;
            const size_t filled = p.total ? p.done * kWidth / p.total : 0;
            err << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] "
                << p.done << "/" << p.total << Tr("dx61x", "  adresa ") << int(p.address) << ", "
                << PassName(p.speedPosition, p.parityPosition) << Tr("dx61x", ", uplynulo ")
                << Duration(p.elapsed) << Tr("dx61x", ", zbývá asi ") << Duration(p.remaining)
                << "\x1b[K" << std::flush;
        };
    // As text, a module is written the moment it answers; JSON is one document at the end.
    if (!asJson)
        listener.found = [&out, &err, bar](const ops::ScanHit& h) {
            if (bar) err << "\r\x1b[K" << std::flush;
            out << HitText(h) << std::endl;
        };
    listener.passDone = [&err, bar](int speed, int parity, size_t found) {
        if (bar) err << "\r\x1b[K";
        err << PassName(speed, parity) << Tr("dx61x", ": nalezeno modulů ") << found << std::endl;
    };

    const ops::ScanResult result = ops::ScanBus(spec, plan, listener, gStop);
    if (bar) err << "\r\x1b[K" << std::flush;

    if (result.end == ops::ScanEnd::Failed) {
        const std::string prefix = result.notOpened ? Tr("dx61x", kInitFailedPrefix) : "";
        if (asJson)
            out << json{{"command", "scan"},
                        {"ok", false},
                        {"error", {{"code", result.failure.status}, {"text", result.failure.text}}}}
                       .dump()
                << std::endl;
        err << "dx61x: " << prefix << result.failure.text << Tr("dx61x", " (kód ")
            << result.failure.status << ")" << std::endl;
        return kExitModuleError;
    }

    if (asJson) {
        json modules = json::array();
        for (const ops::ScanHit& h : result.found)
            modules.push_back({{"address", h.address},
                               {"speed", SpeedOfPosition(h.speedPosition)},
                               {"parity", h.parityPosition >= 0 ? json(ParityKey(h.parityPosition))
                                                                : json(nullptr)},
                               {"name", h.name},
                               {"version", h.version},
                               {"firmware", h.firmware}});
        out << json{{"command", "scan"},
                    {"ok", true},
                    {"stopped", result.end == ops::ScanEnd::Stopped},
                    {"asked", result.asked},
                    {"elapsed_ms", result.elapsed.count()},
                    {"modules", modules}}
                   .dump()
            << std::endl;
    } else {
        out << (result.end == ops::ScanEnd::Stopped ? Tr("dx61x", "Zastaveno")
                                                    : Tr("dx61x", "Hotovo"))
            << Tr("dx61x", ". Nalezené moduly: ") << result.found.size() << " ("
            << Duration(result.elapsed) << ")" << std::endl;
    }
    return result.end == ops::ScanEnd::Stopped ? kExitInterrupted : kExitDone;
}

} // namespace dx::cli
