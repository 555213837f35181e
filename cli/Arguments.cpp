/*
 * Turns the command line into an Invocation or a usage exit. ParseArguments declares the global
 * connection options, the flags and the subcommands with CLI11, then parses. CLI11's errors are
 * rewritten by UsageMessage into the program's own wording. Each subcommand's values are then
 * checked, and the helpers throw Refusal on the first problem; that one catch turns it into a
 * usage exit through Usage, which also writes a JSON document when --json was given. Connection
 * options are kept only when given and go to ResolveConnection, which starts from the settings
 * file and lets each option override it, returning an error text rather than throwing.
 */
#include "Arguments.h"

#include <CLI/CLI.hpp>
#include <arpa/inet.h>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <sys/stat.h>

#include "AtomicFile.h"
#include "ComPortMap.h"
#include "CommandCodes.h"
#include "Cp1250.h"
#include "Dekl.h"
#include "HelpText.h"
#include "IniDocument.h"
#include "InterfaceKind.h"
#include "Language.h"
#include "LineSettings.h"
#include "ProgramFolder.h"
#include "ProgramVersion.h"
#include "QuotedText.h"
#include "SafeText.h"
#include "StandardStreams.h"
#include "SystemErrorTr.h"
#include "Tr.h"

namespace dx::cli {
namespace {

// Upper bound both for --com and for the search loop in ComPortOfDevice.
constexpr unsigned kMaxComPort = 255;
// --watch accepts intervals from 10 ms to one hour.
constexpr int64_t kMinWatchMs = 10;
constexpr int64_t kMaxWatchMs = 3'600'000;

// A value the user gave, quoted as the language quotes; control characters escaped.
std::string Quoted(std::string_view text) {
    // Control characters are escaped by Printable first, then the result is quoted.
    return dx::Quoted(Printable(text));
}

// A plain decimal number within [low, high], or nullopt.
std::optional<int64_t> NumberIn(std::string_view text, int64_t low, int64_t high) {
    // high is passed to the parser as its upper bound; the lower bound is checked here. For
    // example, NumberIn("0", 1, 255) gives nullopt.
    const auto value = ops::ParseDecimal(text, static_cast<uint64_t>(high));
    if (!value || static_cast<int64_t>(*value) < low) return std::nullopt;
    return static_cast<int64_t>(*value);
}

// The first message that refuses the arguments.
struct Refusal {
    std::string message;
};

// Throws; the exception is caught only by the second try block in ParseArguments. TakeConfigSet,
// TakeWatch and TakeByte rely on that.
[[noreturn]] void Refuse(std::string message) {
    throw Refusal{std::move(message)};
}

// The option's count tells absence apart from an empty value: --lan "" gives an empty string, not
// nullopt.
std::optional<std::string> Given(const CLI::Option* option, const std::string& value) {
    if (option->count() == 0) return std::nullopt;
    return value;
}

// The words of the command line CLI11 names in its message: the quoted or the
// dashed ones, or what was left over.
std::string ArgumentsNamed(const CLI::App& app, const std::string& what) {
    // The words CLI11 left unparsed are named first. Otherwise every dash-led word of the message
    // is taken that starts at its beginning or after a space, up to the next space, colon, comma
    // or parenthesis. A dash inside a word, as in "non-zero", is skipped.
    std::string named;
    for (const std::string& left : app.remaining())
        named += (named.empty() ? "" : " ") + Quoted(left);
    if (!named.empty()) return named;
    size_t pos = 0;
    while ((pos = what.find_first_of("-", pos)) != std::string::npos) {
        if (pos > 0 && what[pos - 1] != ' ') {
            ++pos;
            continue;
        }
        const size_t end = what.find_first_of(" :,)", pos);
        named += (named.empty() ? "" : " ") +
                 Quoted(what.substr(pos, end == std::string::npos ? end : end - pos));
        if (end == std::string::npos) break;
        pos = end;
    }
    return named;
}

// The name of a positional argument as --help writes it.
std::string PositionalName(const std::string& what) {
    // Maps CLI11's positional names to the names --help shows. The shown names are only marked by
    // DX_TR_NOOP and are translated at lookup by Tr.
    static const std::pair<const char*, const char*> kNames[] = {
        {"n", "N"},
        {"action", DX_TR_NOOP("dx61x", "AKCE")},
        {"file", DX_TR_NOOP("dx61x", "SOUBOR")},
        {"value", DX_TR_NOOP("dx61x", "HODNOTA")},
        {"bits", DX_TR_NOOP("dx61x", "BITY")},
        {"pairs", DX_TR_NOOP("dx61x", "KLÍČ=HODNOTA")},
        {"words", DX_TR_NOOP("dx61x", "PŘÍKAZ OBJEKT")}};
    // The first word of CLI11's message, up to a space or colon, is taken as the positional's
    // name.
    const std::string first = what.substr(0, what.find_first_of(" :"));
    for (const auto& [parser, shown] : kNames)
        if (first == parser) return Tr("dx61x", shown);
    return {};
}

// CLI11's messages in the program's own words: CLI11's never reach the user.
std::string UsageMessage(const CLI::App& app, const CLI::ParseError& e) {
    const std::string what = e.what();
    const std::string named = ArgumentsNamed(app, what);
    const std::string tail = named.empty() ? "" : ": " + named;
    // Each CLI11 error class gets its own wording, and any other class falls to the general one.
    // For a missing argument or a wrong count of values, the positional's help name is preferred
    // over the named words.
    if (dynamic_cast<const CLI::ExtrasError*>(&e))
        return Tr("dx61x", "nadbytečné nebo neznámé argumenty") + tail;
    if (dynamic_cast<const CLI::RequiredError*>(&e)) {
        const std::string name = PositionalName(what);
        return Tr("dx61x", "chybí povinný argument") + (name.empty() ? tail : " " + name);
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        const std::string name = PositionalName(what);
        return Tr("dx61x", "nesprávný počet hodnot") + (name.empty() ? tail : " " + name);
    }
    if (dynamic_cast<const CLI::ConversionError*>(&e) ||
        dynamic_cast<const CLI::ValidationError*>(&e))
        return Tr("dx61x", "chybná hodnota") + tail;
    if (dynamic_cast<const CLI::OptionNotFound*>(&e)) return Tr("dx61x", "neznámá volba") + tail;
    if (dynamic_cast<const CLI::ExcludesError*>(&e) || dynamic_cast<const CLI::RequiresError*>(&e))
        return Tr("dx61x", "volby nejdou dohromady") + tail;
    return Tr("dx61x", "chybné použití") + tail;
}

// No pairs at all is refused. Two assignments writing the same register with overlapping mask bits
// are refused too, so their order on the command line never decides the result; the same key given
// twice is refused this way.
void TakeConfigSet(const std::vector<std::string>& pairs, Invocation& inv) {
    if (pairs.empty()) Refuse(Tr("dx61x", "config set: chybí nastavení KLÍČ=HODNOTA"));
    for (const std::string& pair : pairs) {
        ops::Assignment a;
        if (std::string why = ops::ParseAssignment(pair, a); !why.empty())
            Refuse("config set: " + Printable(why));
        for (const ops::Assignment& earlier : inv.settings)
            if (earlier.reg() == a.reg() && (earlier.mask() & a.mask()) != 0)
                Refuse(Fill(Tr("dx61x", "config set: %1 a %2 nastavují totéž"),
                            {Quoted(a.name), Quoted(earlier.name)}));
        inv.settings.push_back(std::move(a));
    }
}

// An empty text means --watch was given without a value (it takes zero or one), and the command's
// default interval is used.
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

// The command as far as the parser got: "config load", "counter", "" before any.
std::string ParsedCommandName(const CLI::App& app) {
    // Follows the first parsed subcommand at each level. A bare "config" is reported as "config
    // show", since that is how it is executed.
    std::string name;
    const CLI::App* at = &app;
    for (;;) {
        const auto subs = at->get_subcommands();
        if (subs.empty()) break;
        at = subs.front();
        name += (name.empty() ? "" : " ") + at->get_name();
    }
    if (name == "config") name = "config show";
    return name;
}

// Scans the raw arguments because a failed parse may not have set inv.json. Any argument equal to
// --json counts, even one given as another option's value.
bool AskedForJson(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--json") return true;
    return false;
}

// A refused command line: the message on standard error, and with --json the document
// that says so on standard output.
int Usage(bool json, const std::string& command, const std::string& message, std::ostream& out,
          std::ostream& err, bool hint) {
    // The message always goes to standard error. The help hint is added only for CLI11's own
    // errors; the program's refusals pass false.
    err << "dx61x: " << message << "\n";
    if (hint) err << Tr("dx61x", "Nápověda: dx61x --help") << "\n";
    if (json) {
        // JSON document with ok false, no line, and an error whose code is kExitUsage and whose
        // source is "usage".
        const nlohmann::ordered_json doc = {
            {"command", command},
            {"ok", false},
            {"line", nullptr},
            {"error", {{"code", kExitUsage}, {"source", "usage"}, {"text", message}}}};
        out << JsonLine(doc) << std::endl;
    }
    return kExitUsage;
}

} // namespace

// ConfigFile is named by its action. An action outside the three ends at the break and returns the
// empty string.
std::string CommandName(const Invocation& inv) {
    switch (inv.command) {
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
        switch (inv.configFile.action) {
        case ConfigFileAction::Save:
            return "config save";
        case ConfigFileAction::Diff:
            return "config diff";
        case ConfigFileAction::Load:
            return "config load";
        }
        break;
    case Command::Scan:
        return "scan";
    case Command::Serve:
        return "serve";
    case Command::Record:
        return "record";
    case Command::Overview:
        return "overview";
    case Command::ConfigBackup:
        return "config backup";
    }
    return "";
}

namespace {

// --help and --version: the text, flushed, its failure noted with its reason (the exit
// status is decided at the end, from the stream).
int Answer(std::ostream& out, const std::string& text) {
    // errno is cleared so that NoteOutputLost gets the error of this write. The result is
    // kExitDone even when the write fails.
    errno = 0;
    out << text << std::flush;
    if (!out.good()) NoteOutputLost(errno);
    return kExitDone;
}

} // namespace

// Returns either the Invocation or an exit code; help, version and every usage error return early
// with a code.
Parsed ParseArguments(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"dx61x", "dx61x"};
    // Every help request prints HelpText, so CLI11's generated help is never shown.
    app.formatter_fn([](const CLI::App*, std::string, CLI::AppFormatMode) { return HelpText(); });
    app.set_version_flag("--version", VersionText("dx61x"));
    // Exactly one subcommand at the top. fallthrough lets global options placed after the
    // subcommand still reach the main app.
    app.require_subcommand(1);
    app.fallthrough();

    Invocation inv;
    // The options are kept as text and checked after parsing, so bad values are reported in the
    // program's own words.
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
    // config takes zero or one subcommand; with none it means show.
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
    // --watch may come without a value, which leaves watchText empty. inputs, counters and
    // overview share watchText, and only one of them runs.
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
    // Up to seven words: command, object and D0..D4. The lower bound of two is checked when raw is
    // taken.
    raw->add_option("words", rawWords)->expected(0, 7);
    // The scan, serve and record subcommands are declared by their own functions straight into
    // inv's fields.
    CLI::App* scan = AddScanCommand(app, inv.scan);
    CLI::App* serve = AddServeCommand(app, inv.serve);
    CLI::App* record = AddRecordCommand(app, inv.record);
    CLI::App* overview = app.add_subcommand("overview");
    CLI::Option* overviewAddresses = overview->add_option("--addresses", inv.overview.addresses);
    CLI::Option* overviewWatch = overview->add_option("--watch", watchText)->expected(0, 1);
    CLI::App* configBackup = config->add_subcommand("backup");
    // config backup fills inv.overview, the same request overview uses.
    configBackup->add_option("dir", inv.overview.folder)->required();
    CLI::Option* backupAddresses = configBackup->add_option("--addresses", inv.overview.addresses);
    configBackup->add_option("--note", inv.overview.note);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return Answer(out, HelpText());
    } catch (const CLI::CallForAllHelp&) {
        return Answer(out, HelpText());
    } catch (const CLI::CallForVersion&) {
        return Answer(out, VersionText("dx61x"));
    } catch (const CLI::ParseError& e) {
        const std::vector<std::string> left = app.remaining();
        std::string message;
        // A missing subcommand at the top level means no command or an unknown one; the first
        // leftover word, if any, is named as the unknown command.
        if (std::string(e.get_name()) == "RequiredError" && app.get_subcommands().empty())
            message =
                (left.empty() ? std::string(Tr("dx61x", "chybí příkaz"))
                              : Fill(Tr("dx61x", "neznámý příkaz %1"), {Quoted(left.front())})) +
                " (identify, config, inputs, outputs, counters, counter, status, "
                "restart, raw, scan, serve, record, overview)";
        else
            message = UsageMessage(app, e);
        return Usage(AskedForJson(argc, argv), ParsedCommandName(app), message, out, err, true);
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
        // The language was already applied before parsing; here it is only checked.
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
            // The note is converted from the locale's encoding to UTF-8.
            fileRequest.note = LocaleToUtf8(fileRequest.note);
            // Saving to "-" writes the file to standard output, where the JSON document would also
            // go.
            if (fileRequest.action == ConfigFileAction::Save && fileRequest.path == "-" && inv.json)
                Refuse(Tr("dx61x", "config save -: soubor na standardní výstup nejde spojit s "
                                   "--json (oba by šly na standardní výstup)"));
            if (std::string why = CheckConfigFile(fileRequest); !why.empty())
                Refuse(Printable(why));
            inv.configFile = std::move(fileRequest);
        } else if (*overview || *configBackup) {
            inv.command = *overview ? Command::Overview : Command::ConfigBackup;
            // Records whether --addresses was given to whichever of the two subcommands ran.
            inv.overview.addressesGiven =
                (*overview ? overviewAddresses : backupAddresses)->count() > 0;
            if (*overview && overviewWatch->count() > 0)
                inv.overview.watch = TakeWatch(watchText, kOverviewWatchMs);
            if (*configBackup) {
                if (inv.overview.folder.empty())
                    Refuse(Tr("dx61x", "config backup: chybí složka SLOŽKA"));
                inv.overview.note = LocaleToUtf8(inv.overview.note);
            }
            // The address list is resolved against the settings file the connection options point
            // to.
            if (std::string why = ResolveAddresses(inv.overview, SettingsFileOf(c)); !why.empty())
                Refuse(Printable(why));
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
            // Counter numbers run from 0 to kCounterCount − 1; the message says 0 to 3.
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
                // 0..0xFFFFFFFF is exactly the uint32_t range, so the cast below cannot truncate.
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
                // The only action status takes is "clear", which turns the command into
                // StatusClear.
                if (statusAction != "clear")
                    Refuse(Fill(Tr("dx61x", "status: %1 není clear"), {Quoted(statusAction)}));
                inv.command = Command::StatusClear;
            }
        } else if (*restart) {
            inv.command = Command::Restart;
        } else if (*scan) {
            inv.command = Command::Scan;
            inv.scan.settingsFile = SettingsFileOf(c);
        } else if (*serve) {
            inv.command = Command::Serve;
            if (std::string why = CheckServeArguments(inv.serve); !why.empty()) Refuse(why);
        } else if (*record) {
            inv.command = Command::Record;
            if (std::string why = CheckRecordArguments(inv.record, inv.json); !why.empty())
                Refuse(why);
        } else if (*raw) {
            inv.command = Command::Raw;
            static const char* const kNames[] = {DX_TR_NOOP("dx61x", "PŘÍKAZ"),
                                                 DX_TR_NOOP("dx61x", "OBJEKT"),
                                                 "D0",
                                                 "D1",
                                                 "D2",
                                                 "D3",
                                                 "D4"};
            // Command and object are required. Each word must be 0..255, and its name for the
            // message comes from kNames at the same index.
            if (rawWords.size() < 2) Refuse(Tr("dx61x", "raw: chybí PŘÍKAZ a OBJEKT"));
            for (size_t i = 0; i < rawWords.size(); ++i)
                inv.raw[i] = TakeByte(Tr("dx61x", kNames[i]), rawWords[i]);
        }
        // The connection options are checked before anything is opened too.
        ops::ConnectionSpec spec;
        // Connection errors are turned into usage refusals before anything is opened. Scan
        // arguments are checked against the resolved spec.
        if (std::string why = ResolveConnection(inv.connection, spec); !why.empty()) Refuse(why);
        if (inv.command == Command::Scan)
            if (std::string why = CheckScanArguments(inv.scan, spec); !why.empty()) Refuse(why);
    } catch (const Refusal& r) {
        return Usage(inv.json, ParsedCommandName(app), r.message, out, err, false);
    }
    return inv;
}

namespace {

// The same file: a character device is "other" to std::filesystem::equivalent, which
// refuses to compare it, so the identity is taken from stat.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {
    }, sb{};
    // False when either stat fails; otherwise the same device and inode number mean the same file.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The COM number whose device (by the drivers' mapping) is the given device.
std::optional<unsigned> ComPortOfDevice(const std::string& device) {
    // Tries every COM number from 1 to 255 and returns the first whose mapped path is the same
    // file; numbers without a mapping are skipped.
    for (unsigned n = 1; n <= kMaxComPort; ++n) {
        const auto mapped = dxports::DeviceForComPort(n);
        if (!mapped.empty() && SameFile(mapped, device)) return n;
    }
    return std::nullopt;
}

// Why the bytes of a settings file name no interface, empty when they name one.
std::string WhyNoInterface(const std::string& bytes) {
    const IniDocument ini = IniDocument::Parse(bytes);
    // The section and key names are converted to Windows-1250 so they match the file's bytes.
    const auto kind = ini.Get(Utf8ToCp1250("Připojení"), Utf8ToCp1250("Rozhraní"));
    if (kind) {
        // The value must equal the settings name of one of the interface kinds.
        for (unsigned k = 0; k < kInterfaceKindCount; ++k)
            if (*kind == KindSettingsName(k)) return {};
        return Fill(Tr("dx61x", "hodnota %1 klíče „Rozhraní“ není známé rozhraní"),
                    {Quoted(Cp1250ToUtf8(*kind))});
    }
    std::string why = Tr("dx61x", "chybí klíč „Rozhraní“ v oddílu „Připojení“");
    // The program writes the file in Windows-1250; the same names in UTF-8 do not match.
    if (bytes.find("\xC5\x99") != std::string::npos || bytes.find("\xC3\xAD") != std::string::npos)
        why += Tr("dx61x", " (soubor je zřejmě v UTF-8, program ho píše v kódování Windows-1250)");
    return why;
}

// The bools add as 0 or 1. A count above one is refused, and a count of zero makes the settings
// file decide the interface.
unsigned KindOptionCount(const ConnectionOptions& o) {
    return unsigned{o.lan.has_value()} + o.com.has_value() + o.device.has_value() + o.usb + o.pci +
           o.isa.has_value() + o.pciu.has_value();
}

} // namespace

// --settings wins; otherwise the file chosen for the program's folder is used.
std::filesystem::path SettingsFileOf(const ConnectionOptions& o) {
    return o.settings ? std::filesystem::path(*o.settings) : SettingsFileToLoadFor(ProgramFolder());
}

// Order: exclusivity first, then reading the file, then requiring the file to name an interface
// when no option does. After that the settings are loaded over the defaults, and each given option
// overrides the spec. Returns the first error text, or an empty string on success.
std::string ResolveConnection(const ConnectionOptions& o, ops::ConnectionSpec& spec) {
    if (KindOptionCount(o) > 1)
        return Tr("dx61x",
                  "volby --lan, --com, --device, --usb, --pci, --isa a --pciu se vylučují");

    TData data;
    SetDefaults(&data);
    const std::filesystem::path file = SettingsFileOf(o);
    // The file is read even when --settings is not given; a read error matters only when the
    // settings file must supply the line.
    const FileBytes bytes = ReadSmallFile(file);
    if (o.settings) {
        std::error_code ec;
        if (!std::filesystem::exists(file, ec))
            return Fill(Tr("dx61x", "--settings: soubor %1 neexistuje"), {Quoted(*o.settings)});
        if (bytes.error)
            return Fill(Tr("dx61x", "--settings: soubor %1 nelze přečíst: %2"),
                        {Quoted(*o.settings), SystemErrorTr(bytes.error)});
    }
    // Without an interface option the line comes from the settings file whole, or not at
    // all: never the defaults' COM1.
    if (KindOptionCount(o) == 0) {
        std::error_code ec;
        const std::string why =
            !std::filesystem::exists(file, ec)
                ? Fill(Tr("dx61x", "soubor nastavení %1 neexistuje"), {Quoted(file.string())})
            : bytes.error ? Fill(Tr("dx61x", "soubor nastavení %1 nelze přečíst: %2"),
                                 {Quoted(file.string()), SystemErrorTr(bytes.error)})
                          : WhyNoInterface(bytes.bytes);
        if (!why.empty()) {
            if (o.settings)
                return Fill(Tr("dx61x", "--settings: soubor %1 neurčuje připojení: %2"),
                            {Quoted(*o.settings), why});
            return Fill(Tr("dx61x", "není zvoleno připojení: zadejte --lan, --com, --device, "
                                    "--usb, --pci, --isa nebo --pciu, nebo --settings SOUBOR (%1)"),
                        {why});
        }
    }
    // Settings are loaded only when the file was read; otherwise the defaults stay.
    if (!bytes.error) LoadSettingsText(&data, bytes.bytes);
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
        // inet_pton accepts only dotted IPv4 text, so host names are refused.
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
        // The device must be reachable through one of the numbered port links; otherwise the
        // message points to the ports folder.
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
        // Accepts a trailing h or H and a 0x or $ prefix, then one to three hex digits. Example:
        // "378h" gives 0x378, and "1000" is refused as four digits.
        if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.pop_back();
        if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)
            text = text.substr(2);
        else if (text.rfind("$", 0) == 0)
            text = text.substr(1);
        // Hexadecimal, as the connection dialog takes the base address.
        std::optional<int64_t> base;
        if (!text.empty() && text.size() <= 3 &&
            text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
            base = std::stoll(text, nullptr, 16);
        if (!base)
            return Fill(Tr("dx61x", "--isa: bázová adresa %1 není 000h až FFFh"), {Quoted(*o.isa)});
        spec.kind = ikIsaCard;
        spec.isaBase = static_cast<uint16_t>(*base);
    }
    if (o.pciu) {
        std::string text = *o.pciu;
        // "EUART3" and "3" both give 3, stored as euartIndex 2.
        if (text.rfind("EUART", 0) == 0) text = text.substr(5);
        const auto n = NumberIn(text, 1, 4);
        if (!n)
            return Fill(Tr("dx61x", "--pciu: řadič %1 není EUART1 až EUART4 (1 až 4)"),
                        {Quoted(*o.pciu)});
        spec.kind = ikPciCardU;
        spec.euartIndex = static_cast<int32_t>(*n - 1);
    }
    // Modbus needs a serial kind, whether from the settings file or --com/--device. Without
    // --modbus, --com or --device sets plain serial even when the settings file said Modbus.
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
        // A scratch configuration reuses the setting parser. The speed code it yields is turned
        // into the line speed by SpeedOfPosition.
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
        // The timeout is 1..65535 ms.
        const auto ms = NumberIn(*o.timeout, 1, 65535);
        if (!ms) return Fill(Tr("dx61x", "--timeout: %1 není 1 až 65535 ms"), {Quoted(*o.timeout)});
        spec.timeoutMs = static_cast<uint32_t>(*ms);
    }
    return {};
}

} // namespace dx::cli
