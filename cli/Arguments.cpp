#include "Arguments.h"

#include <CLI/CLI.hpp>
#include <arpa/inet.h>
#include <filesystem>
#include <ostream>
#include <sys/stat.h>

#include "ComPortMap.h"
#include "CommandCodes.h"
#include "Dekl.h"
#include "HelpText.h"
#include "IniInteger.h"
#include "Language.h"
#include "LineSettings.h"
#include "ProgramVersion.h"
#include "Tr.h"

namespace dx::cli {
namespace {

constexpr unsigned kMaxComPort = 255;
constexpr int64_t kMinWatchMs = 10;
constexpr int64_t kMaxWatchMs = 3'600'000;

std::string Quoted(std::string_view text) {
    return "„" + std::string(text) + "“";
}

// A whole number within [low, high], or nullopt.
std::optional<int64_t> NumberIn(std::string_view text, int64_t low, int64_t high) {
    const auto value = ParseInteger64(text);
    if (!value || *value < low || *value > high) return std::nullopt;
    return value;
}

// The first message that refuses the arguments.
struct Refusal {
    std::string message;
};

[[noreturn]] void Refuse(std::string message) {
    throw Refusal{std::move(message)};
}

std::optional<std::string> Given(const CLI::Option* option, const std::string& value) {
    if (option->count() == 0) return std::nullopt;
    return value;
}

// CLI11's own messages, for the cases a person meets, in Czech.
std::string UsageMessage(const CLI::ParseError& e) {
    const std::string name = e.get_name();
    const std::string what = e.what();
    if (name == "ExtrasError") return Fill(Tr("dx61x", "nadbytečné argumenty (%1)"), {what});
    if (name == "RequiredError")
        return Fill(Tr("dx61x", "chybí příkaz nebo povinný argument (%1)"), {what});
    if (name == "ArgumentMismatch") return Fill(Tr("dx61x", "nesprávný počet hodnot (%1)"), {what});
    return Fill(Tr("dx61x", "chybné použití (%1)"), {what});
}

void TakeConfigSet(const std::vector<std::string>& pairs, Invocation& inv) {
    if (pairs.empty()) Refuse(Tr("dx61x", "config set: chybí nastavení KLÍČ=HODNOTA"));
    TModuleConfig scratch;
    for (const std::string& pair : pairs) {
        const size_t eq = pair.find('=');
        if (eq == std::string::npos)
            Refuse(Fill(Tr("dx61x", "config set: %1 není KLÍČ=HODNOTA"), {Quoted(pair)}));
        const std::string key = pair.substr(0, eq);
        const std::string value = pair.substr(eq + 1);
        const auto setting = ops::SettingOfKey(key);
        if (!setting) Refuse(Fill(Tr("dx61x", "config set: neznámý klíč %1"), {Quoted(key)}));
        for (const auto& [earlier, text] : inv.settings)
            if (earlier == *setting)
                Refuse(Fill(Tr("dx61x", "config set: klíč %1 je uveden dvakrát"), {Quoted(key)}));
        if (std::string why = ops::ApplySetting(scratch, *setting, value); !why.empty())
            Refuse("config set: " + why);
        inv.settings.emplace_back(*setting, value);
    }
}

std::chrono::milliseconds TakeWatch(const std::string& text, int byDefault) {
    if (text.empty()) return std::chrono::milliseconds(byDefault);
    const auto ms = NumberIn(text, kMinWatchMs, kMaxWatchMs);
    if (!ms)
        Refuse(Fill(Tr("dx61x", "--watch: interval %1 není počet ms od %2 do %3"),
                    {Quoted(text), std::to_string(kMinWatchMs), std::to_string(kMaxWatchMs)}));
    return std::chrono::milliseconds(*ms);
}

uint8_t TakeByte(const std::string& name, const std::string& text) {
    const auto value = ops::ParseByte(text);
    if (!value) Refuse(Fill(Tr("dx61x", "raw: %1 %2 není číslo 0 až 255"), {name, Quoted(text)}));
    return *value;
}

} // namespace

Parsed ParseArguments(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"dx61x", "dx61x"};
    app.formatter_fn([](const CLI::App*, std::string, CLI::AppFormatMode) { return HelpText(); });
    app.set_version_flag("--version", VersionText("dx61x"));
    app.require_subcommand(1);
    app.fallthrough();

    Invocation inv;
    std::string lan, com, device, parity, speed, address, isa, pciu, timeout, settings;
    CLI::Option* oLan = app.add_option("--lan", lan);
    CLI::Option* oCom = app.add_option("--com", com);
    CLI::Option* oDevice = app.add_option("--device", device);
    CLI::Option* oParity = app.add_option("--parity", parity);
    CLI::Option* oSpeed = app.add_option("--speed", speed);
    CLI::Option* oAddress = app.add_option("--address", address);
    CLI::Option* oIsa = app.add_option("--isa", isa);
    CLI::Option* oPciu = app.add_option("--pciu", pciu);
    CLI::Option* oTimeout = app.add_option("--timeout", timeout);
    CLI::Option* oSettings = app.add_option("--settings", settings);
    std::string language; // taken before parsing (ChooseLanguage); checked here
    CLI::Option* oLang = app.add_option("--lang", language);
    app.add_flag("--modbus", inv.connection.modbus);
    app.add_flag("--usb", inv.connection.usb);
    app.add_flag("--pci", inv.connection.pci);
    app.add_flag("--json", inv.json);
    app.add_flag("-v,--verbose", inv.verbose);

    CLI::App* identify = app.add_subcommand("identify");
    CLI::App* config = app.add_subcommand("config");
    config->require_subcommand(0, 1);
    CLI::App* configShow = config->add_subcommand("show");
    CLI::App* configSet = config->add_subcommand("set");
    std::vector<std::string> pairs;
    configSet->add_option("pairs", pairs);
    ConfigFileRequest fileRequest;
    CLI::App* configSave = config->add_subcommand("save");
    configSave->add_option("file", fileRequest.path)->required();
    configSave->add_option("--note", fileRequest.note);
    CLI::App* configDiff = config->add_subcommand("diff");
    configDiff->add_option("file", fileRequest.path)->required();
    CLI::App* configLoad = config->add_subcommand("load");
    configLoad->add_option("file", fileRequest.path)->required();
    configLoad->add_flag("--with-communication", fileRequest.withCommunication);
    configLoad->add_flag("--dry-run", fileRequest.dryRun);

    std::string watchText;
    CLI::App* inputs = app.add_subcommand("inputs");
    CLI::Option* inputsWatch = inputs->add_option("--watch", watchText)->expected(0, 1);
    CLI::App* counters = app.add_subcommand("counters");
    CLI::Option* countersWatch = counters->add_option("--watch", watchText)->expected(0, 1);

    CLI::App* outputs = app.add_subcommand("outputs");
    std::string bits;
    CLI::Option* oBits = outputs->add_option("bits", bits);

    CLI::App* counter = app.add_subcommand("counter");
    std::string counterNumber, action, presetText;
    counter->add_option("n", counterNumber)->required();
    counter->add_option("action", action)->required();
    CLI::Option* oPreset = counter->add_option("value", presetText);

    CLI::App* status = app.add_subcommand("status");
    std::string statusAction;
    CLI::Option* oStatusAction = status->add_option("action", statusAction);

    CLI::App* restart = app.add_subcommand("restart");
    CLI::App* raw = app.add_subcommand("raw");
    std::vector<std::string> rawWords;
    raw->add_option("words", rawWords)->expected(0, 7);
    CLI::App* scan = AddScanCommand(app, inv.scan);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << HelpText();
        return kExitDone;
    } catch (const CLI::CallForAllHelp&) {
        out << HelpText();
        return kExitDone;
    } catch (const CLI::CallForVersion&) {
        out << VersionText("dx61x");
        return kExitDone;
    } catch (const CLI::ParseError& e) {
        const std::vector<std::string> left = app.remaining();
        if (std::string(e.get_name()) == "RequiredError" && app.get_subcommands().empty())
            err << "dx61x: "
                << (left.empty() ? std::string(Tr("dx61x", "chybí příkaz"))
                                 : Fill(Tr("dx61x", "neznámý příkaz %1"), {Quoted(left.front())}))
                << " (identify, config, inputs, outputs, counters, counter, status, restart, "
                   "raw, scan)";
        else
            err << "dx61x: " << UsageMessage(e);
        err << Tr("dx61x", "\nNápověda: dx61x --help\n");
        return kExitUsage;
    }

    ConnectionOptions& c = inv.connection;
    c.lan = Given(oLan, lan);
    c.com = Given(oCom, com);
    c.device = Given(oDevice, device);
    c.parity = Given(oParity, parity);
    c.speed = Given(oSpeed, speed);
    c.address = Given(oAddress, address);
    c.isa = Given(oIsa, isa);
    c.pciu = Given(oPciu, pciu);
    c.timeout = Given(oTimeout, timeout);
    c.settings = Given(oSettings, settings);

    try {
        if (oLang->count() > 0 && !ParseLanguageName(language))
            Refuse(Fill(Tr("dx61x", "--lang: jazyk %1 není cs ani en"), {Quoted(language)}));
        if (*identify) {
            inv.command = Command::Identify;
        } else if (*configSave || *configDiff || *configLoad) {
            inv.command = Command::ConfigFile;
            fileRequest.action = *configSave   ? ConfigFileAction::Save
                                 : *configDiff ? ConfigFileAction::Diff
                                               : ConfigFileAction::Load;
            fileRequest.json = inv.json;
            if (std::string why = CheckConfigFile(fileRequest); !why.empty()) Refuse(why);
            inv.configFile = std::move(fileRequest);
        } else if (*config) {
            inv.command = *configSet ? Command::ConfigSet : Command::ConfigShow;
            (void)configShow;
            if (*configSet) TakeConfigSet(pairs, inv);
        } else if (*inputs) {
            inv.command = Command::Inputs;
            if (inputsWatch->count() > 0) inv.watch = TakeWatch(watchText, kInputsWatchMs);
        } else if (*counters) {
            inv.command = Command::Counters;
            if (countersWatch->count() > 0) inv.watch = TakeWatch(watchText, kCountersWatchMs);
        } else if (*outputs) {
            inv.command = Command::Outputs;
            // The module has no way to read its outputs back: a state must be given.
            if (oBits->count() == 0)
                Refuse(Tr("dx61x", "outputs: chybí stav výstupů BITY (například 0101)"));
            const auto value = ops::ParseBits(bits);
            if (!value)
                Refuse(Fill(
                    Tr("dx61x",
                       "outputs: %1 nejsou čtyři znaky 0 nebo 1 (první je DOUT0, například 0101)"),
                    {Quoted(bits)}));
            inv.outputs = *value;
        } else if (*counter) {
            inv.command = Command::Counter;
            const auto n = NumberIn(counterNumber, 0, kCounterCount - 1);
            if (!n)
                Refuse(Fill(Tr("dx61x", "counter: číslo čítače %1 není 0 až 3"),
                            {Quoted(counterNumber)}));
            inv.counter = static_cast<unsigned>(*n);
            static const std::pair<const char*, CounterAction> kActions[] = {
                {"start", CounterAction::Start},
                {"stop", CounterAction::Stop},
                {"clear", CounterAction::Clear},
                {"preset", CounterAction::Preset}};
            bool known = false;
            for (const auto& [name, a] : kActions)
                if (action == name) inv.action = a, known = true;
            if (!known)
                Refuse(Fill(Tr("dx61x", "counter: akce %1 není start, stop, clear ani preset"),
                            {Quoted(action)}));
            if (inv.action == CounterAction::Preset) {
                if (oPreset->count() == 0) Refuse(Tr("dx61x", "counter preset: chybí HODNOTA"));
                const auto v = NumberIn(presetText, 0, 0xFFFFFFFF);
                if (!v)
                    Refuse(
                        Fill(Tr("dx61x", "counter preset: hodnota %1 není číslo 0 až 4294967295"),
                             {Quoted(presetText)}));
                inv.preset = static_cast<uint32_t>(*v);
            } else if (oPreset->count() > 0) {
                Refuse(Fill(Tr("dx61x", "counter %1: nadbytečný argument %2"),
                            {action, Quoted(presetText)}));
            }
        } else if (*status) {
            inv.command = Command::Status;
            if (oStatusAction->count() > 0) {
                if (statusAction != "clear")
                    Refuse(Fill(Tr("dx61x", "status: %1 není clear"), {Quoted(statusAction)}));
                inv.command = Command::StatusClear;
            }
        } else if (*restart) {
            inv.command = Command::Restart;
        } else if (*scan) {
            inv.command = Command::Scan;
        } else if (*raw) {
            inv.command = Command::Raw;
            static const char* const kNames[] = {DX_TR_NOOP("dx61x", "PŘÍKAZ"),
                                                 DX_TR_NOOP("dx61x", "OBJEKT"),
                                                 "D0",
                                                 "D1",
                                                 "D2",
                                                 "D3",
                                                 "D4"};
            if (rawWords.size() < 2) Refuse(Tr("dx61x", "raw: chybí PŘÍKAZ a OBJEKT"));
            for (size_t i = 0; i < rawWords.size(); ++i)
                inv.raw[i] = TakeByte(Tr("dx61x", kNames[i]), rawWords[i]);
        }
        // The connection options are checked before anything is opened too.
        ops::ConnectionSpec spec;
        if (std::string why = ResolveConnection(inv.connection, spec); !why.empty()) Refuse(why);
        if (inv.command == Command::Scan)
            if (std::string why = CheckScanArguments(inv.scan, spec); !why.empty()) Refuse(why);
    } catch (const Refusal& r) {
        err << "dx61x: " << r.message << "\n";
        return kExitUsage;
    }
    return inv;
}

namespace {

// The same file: a character device is "other" to std::filesystem::equivalent, which
// refuses to compare it, so the identity is taken from stat.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The COM number whose device (by the drivers' mapping) is the given device.
std::optional<unsigned> ComPortOfDevice(const std::string& device) {
    for (unsigned n = 1; n <= kMaxComPort; ++n) {
        const auto mapped = dxports::DeviceForComPort(n);
        if (!mapped.empty() && SameFile(mapped, device)) return n;
    }
    return std::nullopt;
}

unsigned KindOptionCount(const ConnectionOptions& o) {
    return unsigned{o.lan.has_value()} + o.com.has_value() + o.device.has_value() + o.usb + o.pci +
           o.isa.has_value() + o.pciu.has_value();
}

} // namespace

std::string ResolveConnection(const ConnectionOptions& o, ops::ConnectionSpec& spec) {
    if (KindOptionCount(o) > 1)
        return Tr("dx61x",
                  "volby --lan, --com, --device, --usb, --pci, --isa a --pciu se vylučují");

    TData data;
    SetDefaults(&data);
    if (o.settings) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*o.settings, ec))
            return "--settings: soubor " + Quoted(*o.settings) + " neexistuje";
        LoadSettings(&data, *o.settings);
    } else {
        LoadSettings(&data);
    }
    spec = ops::SpecOfSettings(data);

    if (o.lan) {
        spec.kind = ikLanConverter;
        std::string ip = *o.lan;
        if (const size_t colon = ip.find(':'); colon != std::string::npos) {
            const std::string port = ip.substr(colon + 1);
            const auto p = NumberIn(port, 1, 65535);
            if (!p) return Fill(Tr("dx61x", "--lan: UDP port %1 není 1 až 65535"), {Quoted(port)});
            spec.udpPort = static_cast<int32_t>(*p);
            ip.resize(colon);
        }
        in_addr parsed{};
        if (::inet_pton(AF_INET, ip.c_str(), &parsed) != 1)
            return Fill(Tr("dx61x", "--lan: %1 není adresa IPv4"), {Quoted(ip)});
        spec.ipAddress = ip;
    }
    if (o.com) {
        const auto n = NumberIn(*o.com, 1, kMaxComPort);
        if (!n) return Fill(Tr("dx61x", "--com: číslo portu %1 není 1 až 255"), {Quoted(*o.com)});
        spec.kind = ikSerial;
        spec.comPort = static_cast<uint16_t>(*n);
    }
    if (o.device) {
        std::error_code ec;
        if (!std::filesystem::exists(*o.device, ec))
            return Fill(Tr("dx61x", "--device: zařízení %1 neexistuje"), {Quoted(*o.device)});
        const auto n = ComPortOfDevice(*o.device);
        if (!n)
            return Fill(
                Tr("dx61x",
                   "--device: zařízení %1 nemá číslo COM; propojte ho odkazem COM<n> ve složce %2"),
                {Quoted(*o.device), dxports::PortsFolder().string()});
        spec.kind = ikSerial;
        spec.comPort = static_cast<uint16_t>(*n);
    }
    if (o.usb) spec.kind = ikUsbConverter;
    if (o.pci) spec.kind = ikPciCard;
    if (o.isa) {
        std::string text = *o.isa;
        if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.pop_back();
        if (text.rfind("0x", 0) != 0 && text.rfind("$", 0) != 0) text = "0x" + text;
        const auto base = NumberIn(text, 0, 0xFFF);
        if (!base)
            return Fill(Tr("dx61x", "--isa: bázová adresa %1 není 000h až FFFh"), {Quoted(*o.isa)});
        spec.kind = ikIsaCard;
        spec.isaBase = static_cast<uint16_t>(*base);
    }
    if (o.pciu) {
        std::string text = *o.pciu;
        if (text.rfind("EUART", 0) == 0) text = text.substr(5);
        const auto n = NumberIn(text, 1, 4);
        if (!n)
            return Fill(Tr("dx61x", "--pciu: řadič %1 není EUART1 až EUART4 (1 až 4)"),
                        {Quoted(*o.pciu)});
        spec.kind = ikPciCardU;
        spec.euartIndex = static_cast<int32_t>(*n - 1);
    }
    if (o.modbus) {
        if (spec.kind != ikSerial && spec.kind != ikSerialModbus)
            return Tr("dx61x",
                      "--modbus: Modbus RTU jde jen po sériovém portu (--com nebo --device)");
        spec.kind = ikSerialModbus;
    } else if (o.com || o.device) {
        spec.kind = ikSerial;
    }
    if (o.address) {
        const auto a = ops::ParseByte(*o.address);
        if (!a)
            return Fill(Tr("dx61x", "--address: adresa %1 není 0 až 255"), {Quoted(*o.address)});
        spec.address = *a;
    }
    if (o.speed) {
        TModuleConfig scratch;
        if (std::string why = ops::ApplySetting(scratch, ops::Setting::Speed, *o.speed);
            !why.empty())
            return "--" + why;
        spec.speed = SpeedOfPosition(scratch.SpeedCode);
    }
    if (o.parity) {
        TModuleConfig scratch;
        if (std::string why = ops::ApplySetting(scratch, ops::Setting::Parity, *o.parity);
            !why.empty())
            return "--" + why;
        spec.parity = scratch.Parity;
    }
    if (o.timeout) {
        const auto ms = NumberIn(*o.timeout, 1, 65535);
        if (!ms) return Fill(Tr("dx61x", "--timeout: %1 není 1 až 65535 ms"), {Quoted(*o.timeout)});
        spec.timeoutMs = static_cast<uint32_t>(*ms);
    }
    return {};
}

} // namespace dx::cli
