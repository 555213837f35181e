/*
 * Turns the simulator's command-line arguments into an Options value or one error message, and
 * supplies the help and version texts. ParseOptions handles --lang itself and hands every other
 * argument to getopt_long. Each recognised option goes through Apply, which calls the small
 * parsers (ParseModule, ParseFault, ParseDuration, ParseNumber) and stops at the first error.
 * After the loop it adds defaults: one module, and both a pseudo-terminal and a free UDP port when
 * no transport is named. It then checks that each fault names a configured module; ParseNumber and
 * ParseDuration are also used by the console.
 */
#include "Options.h"

#include <algorithm>
#include <cctype>
#include <getopt.h>
#include <sstream>

#include "LineSettings.h"
#include "ProgramVersion.h"

namespace dxsim {

namespace {

// std::getline keeps empty pieces in the middle but adds none for a trailing separator, so
// "1,model=612," gives two parts, and an empty text gives no parts at all.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::stringstream s(text);
    std::string part;
    while (std::getline(s, part, sep))
        parts.push_back(part);
    return parts;
}

// "3.00" or "300" to 300.
std::optional<uint16_t> ParseFirmware(const std::string& text) {
    std::string digits = text;
    // Only the exact shape D.DD loses its dot: "3.00" becomes "300". Any other dotted text, such
    // as "3.0", keeps the dot and is refused by ParseNumber.
    if (digits.size() == 4 && digits[1] == '.') digits.erase(1, 1);
    const auto v = ParseNumber(digits, 999);
    if (!v) return std::nullopt;
    return static_cast<uint16_t>(*v);
}

// The code kept is the position of the exact baud value in dx::kSpeedTable, so a rate the table
// lacks, such as 9601, is refused even though it is within range.
std::optional<uint8_t> ParseSpeed(const std::string& text) {
    const auto v = ParseNumber(text, 1'000'000);
    if (!v) return std::nullopt;
    for (size_t i = 0; i < dx::kSpeedTable.size(); ++i)
        if (static_cast<unsigned long>(dx::kSpeedTable[i]) == *v) return static_cast<uint8_t>(i);
    return std::nullopt;
}

std::optional<uint8_t> ParseParity(const std::string& text) {
    // The index follows this order, 0 even, 1 odd, 2 none, the same order LineState uses for
    // parity.
    const std::string names[] = {"even", "odd", "none"};
    for (uint8_t i = 0; i < 3; ++i)
        if (text == names[i]) return i;
    return std::nullopt;
}

// ADDR[,model=612][,fw=3.00][,proto=qlink|modbus][,speed=9600][,parity=even|odd|none]
std::variant<ModuleSetup, std::string> ParseModule(const std::string& text) {
    const auto parts = Split(text, ',');
    ModuleSetup m;
    // The address must be the first part, and an empty text has no parts, so both get the same
    // message.
    const auto address = parts.empty() ? std::nullopt : ParseNumber(parts[0], 255);
    if (!address) return "--module needs an address 0..255 first: " + text;
    m.address = static_cast<uint8_t>(*address);
    // Settings may come in any order, and a key given twice keeps its last value. An unknown key
    // leaves ok false and fails the whole module.
    for (size_t i = 1; i < parts.size(); ++i) {
        const auto eq = parts[i].find('=');
        const std::string key = parts[i].substr(0, eq);
        // A part without '=' gets an empty value, which every value parser below refuses.
        const std::string value = eq == std::string::npos ? "" : parts[i].substr(eq + 1);
        bool ok = false;
        if (key == "model") {
            const auto v = ParseNumber(value, 614);
            // ParseNumber caps the value at 614 and this line sets the floor, so only models
            // 610..614 pass.
            ok = v && *v >= 610;
            if (ok) m.model = static_cast<int>(*v);
        } else if (key == "fw") {
            const auto v = ParseFirmware(value);
            ok = v.has_value();
            if (ok) m.firmware = *v;
        } else if (key == "proto") {
            ok = value == "qlink" || value == "modbus";
            m.protocol = value == "modbus" ? 1 : 0;
        } else if (key == "speed") {
            const auto v = ParseSpeed(value);
            ok = v.has_value();
            if (ok) m.speedCode = *v;
        } else if (key == "parity") {
            const auto v = ParseParity(value);
            ok = v.has_value();
            if (ok) m.parity = *v;
        }
        if (!ok) return "bad module setting '" + parts[i] + "' in --module " + text;
    }
    // This is checked after the loop, so the order of fw= and proto= does not matter:
    // "proto=modbus,fw=2.10" fails just as "fw=2.10,proto=modbus" does.
    if (m.protocol == 1 && m.firmware < 300)
        return "Modbus RTU needs firmware 3.00 or later: " + text;
    return m;
}

// The fault kinds as the virtual module names them, joined by ", "; "none" (which switches
// a fault off) left out when asked.
std::string FaultKinds(bool withNone) {
    std::string list;
    for (const char* name : FaultNames()) {
        if (!withNone && FaultOfName(name) == Fault::None) continue;
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

// Breaks `text` into lines of at most `width` characters, each after `indent`; the first
// line's indent is the caller's.
std::string Wrapped(const std::string& text, size_t indent, size_t width) {
    // A word that would pass `width` starts a new line. With indent 19 and width 90, a line of 68
    // characters cannot take a 3-letter word, since 19+68+1+3 = 91. A word longer than the width
    // is never cut, and the result always ends in a newline.
    std::string out, line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line + "\n";
}

// ADDR:KIND[:N]
std::variant<FaultOption, std::string> ParseFault(const std::string& text) {
    // "2:KIND" means every reply of module 2, and "2:KIND:5" means every 5th. N = 0, a fourth part
    // or a missing KIND is refused.
    const auto parts = Split(text, ':');
    FaultOption f;
    const auto address = parts.size() >= 2 ? ParseNumber(parts[0], 255) : std::nullopt;
    const auto fault = parts.size() >= 2 ? FaultOfName(parts[1]) : std::nullopt;
    const auto every =
        parts.size() == 3 ? ParseNumber(parts[2], 1'000'000) : std::optional<unsigned long>(1);
    if (!address || !fault || !every || *every == 0 || parts.size() > 3)
        return "--fault wants ADDR:KIND[:N] with KIND one of " + FaultKinds(true) + ": " + text;
    f.address = static_cast<uint8_t>(*address);
    f.fault = *fault;
    f.everyNth = static_cast<int>(*every);
    return f;
}

} // namespace

// Every character is checked first because std::stoul on its own would accept leading spaces and a
// sign, so "-1" would wrap to a huge value. Out-of-range text throws and is caught. For example,
// "0x1F" with max 255 gives 31, while "0x" alone is too short to count as hex and fails on the
// 'x'.
std::optional<unsigned long> ParseNumber(const std::string& text, unsigned long max) {
    if (text.empty()) return std::nullopt;
    size_t used = 0;
    unsigned long v = 0;
    try {
        const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        const auto digit = [hex](char c) {
            const auto u = static_cast<unsigned char>(c);
            return hex ? std::isxdigit(u) != 0 : std::isdigit(u) != 0;
        };
        if (!std::all_of(text.begin() + (hex ? 2 : 0), text.end(), digit)) return std::nullopt;
        v = std::stoul(text, &used, hex ? 16 : 10);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (used != text.size() || v > max) return std::nullopt;
    return v;
}

std::optional<std::chrono::milliseconds> ParseDuration(const std::string& text) {
    std::string number = text;
    unsigned long scale = 1;
    // "ms" is tested before "s" because "500ms" also ends in "s". A bare "ms" or "s" leaves no
    // digits, so ParseNumber refuses it.
    if (number.size() > 2 && number.ends_with("ms"))
        number.resize(number.size() - 2);
    else if (number.size() > 1 && number.ends_with("s")) {
        number.resize(number.size() - 1);
        scale = 1000;
    }
    // The cap applies to the number before scaling. For example, "2s" checks 2 and returns 2000
    // ms.
    const auto v = ParseNumber(number, 86'400'000);
    if (!v) return std::nullopt;
    return std::chrono::milliseconds(*v * scale);
}

namespace {

// The codes start at 0x100 so that none collides with a single-byte short option such as 'h'.
// ParseOptions relies on this when it reads optopt >= kModule as a long-only option.
enum LongOnly : int {
    kModule = 0x100,
    kUdp,
    kPty,
    kCom,
    kPulse,
    kFault,
    kLate,
    kNoConsole,
    kVersion,
    kPace,
    kReplyDelay,
};

// getopt_long needs the all-zero last entry. NameOf also walks this table, stopping at the entry
// whose name is null.
constexpr option kLongOptions[] = {
    {"module", required_argument, nullptr, kModule},
    {"udp", required_argument, nullptr, kUdp},
    {"pty", no_argument, nullptr, kPty},
    {"com", required_argument, nullptr, kCom},
    {"pulse", required_argument, nullptr, kPulse},
    {"fault", required_argument, nullptr, kFault},
    {"late", required_argument, nullptr, kLate},
    {"no-console", no_argument, nullptr, kNoConsole},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"pace", no_argument, nullptr, kPace},
    {"reply-delay", required_argument, nullptr, kReplyDelay},
    {nullptr, 0, nullptr, 0},
};

// The long name of an option code, for messages.
std::string NameOf(int code) {
    // 'h' is found through the "help" entry, so NameOf('h') gives "--help"; a code with no entry
    // falls back to "-c" form.
    for (const option& o : kLongOptions)
        if (o.name && o.val == code) return std::string("--") + o.name;
    return std::string("-") + static_cast<char>(code);
}

// One option with its value into o; a message when the value is wrong.
std::optional<std::string> Apply(Options& o, int code, const std::string& v) {
    // The list options (--module, --com, --fault) add one entry each time they are given, while
    // the others keep their last value.
    switch (code) {
    case 'h':
        o.help = true;
        break;
    case kVersion:
        o.version = true;
        break;
    case kPty:
        o.pty = true;
        break;
    case kNoConsole:
        o.console = false;
        break;
    case kPace:
        o.pace = true;
        break;
    case kReplyDelay: {
        const auto d = ParseDuration(v);
        if (!d || *d > std::chrono::seconds(60))
            return "--reply-delay wants a delay up to 60s such as 5ms: " + v;
        o.replyDelay = *d;
        break;
    }
    case kModule: {
        auto m = ParseModule(v);
        if (auto* e = std::get_if<std::string>(&m)) return *e;
        o.modules.push_back(std::get<ModuleSetup>(m));
        break;
    }
    case kUdp: {
        const auto port = ParseNumber(v, 65535);
        // Keeping the port in an optional lets an explicit 0 differ from no --udp at all, which
        // matters for the transport default below.
        if (!port) return "--udp wants a port 0..65535 (0 = any free one): " + v;
        o.udpPort = static_cast<uint16_t>(*port);
        break;
    }
    case kCom: {
        const auto n = ParseNumber(v, 255);
        if (!n || *n == 0) return "--com wants a COM number 1..255: " + v;
        o.comPorts.push_back(static_cast<unsigned>(*n));
        break;
    }
    case kPulse: {
        const auto d = ParseDuration(v);
        if (!d) return "--pulse wants a period such as 500ms or 2s: " + v;
        o.pulse = *d;
        break;
    }
    case kLate: {
        const auto d = ParseDuration(v);
        if (!d) return "--late wants a delay such as 1500ms: " + v;
        o.lateDelay = *d;
        break;
    }
    case kFault: {
        auto f = ParseFault(v);
        if (auto* e = std::get_if<std::string>(&f)) return *e;
        o.faults.push_back(std::get<FaultOption>(f));
        break;
    }
    }
    return std::nullopt;
}

} // namespace

std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args) {
    // getopt_long works on a mutable argv (it reorders it) and keeps its position in
    // globals: it gets copies, and optind = 0 starts it afresh on every call.
    // --lang is taken whole here, never through getopt_long: as one of its long options
    // it would make the shortened --la (for --late) ambiguous.
    std::vector<std::string> copies{"dx61x-sim"};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "--" is copied along with everything after it, so getopt_long stops there. Any argument
        // after it is then reported as unexpected.
        if (a == "--") {
            copies.insert(copies.end(), args.begin() + static_cast<long>(i), args.end());
            break;
        }
        // rfind(…, 0) is a prefix test. Only --lang and --lang=… are taken out; everything else
        // goes on to getopt_long.
        if (a != "--lang" && a.rfind("--lang=", 0) != 0) {
            copies.push_back(a);
            continue;
        }
        if (a == "--lang" && i + 1 >= args.size())
            return std::string("--lang needs a value (try --help)");
        // Only cs and en pass. With the separate form, the next argument is consumed as the value.
        const std::string v = a == "--lang" ? args[++i] : a.substr(7);
        if (v != "cs" && v != "en") return "--lang takes cs or en: " + v;
    }
    // The pointers point into the strings in copies, which must not change while getopt_long runs.
    std::vector<char*> argv;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    Options o;
    optind = 0;
    opterr = 0; // the messages below say it in our words, and once
    const std::string tryHelp = " (try --help)";
    // The leading ':' in the option string makes a missing value return ':' instead of '?', so the
    // two cases get different messages.
    for (int code; (code = getopt_long(argc, argv.data(), ":h", kLongOptions, nullptr)) != -1;) {
        // This is the argument just read. It is used only in the unknown-option case, where no
        // value was consumed, so there it is the option word itself.
        const std::string given = argv[static_cast<size_t>(optind) - 1];
        if (code == ':') return NameOf(optopt) + " needs a value" + tryHelp;
        if (code == '?') {
            // A '?' whose optopt is a long-only code means a value was given to an option that
            // takes none, for example --pty=1.
            if (optopt >= kModule) return NameOf(optopt) + " takes no value" + tryHelp;
            if (optopt != 0) return "unknown option " + NameOf(optopt) + tryHelp;
            // Unknown and ambiguous long options leave optopt at 0. The text is cut at '=' so that
            // "--bogus=3" is reported as "--bogus".
            return "unknown or ambiguous option " + given.substr(0, given.find('=')) + tryHelp;
        }
        if (auto error = Apply(o, code, optarg ? optarg : "")) return *error;
    }
    // getopt_long moves operands behind the options, so any leftover argument here is a stray
    // word, not an option.
    if (optind < argc) return std::string("unexpected argument ") + argv[optind] + tryHelp;
    // Help and version skip the defaults and the fault-address check, so they print even when a
    // --fault names no module.
    if (o.help || o.version) return o;

    if (o.modules.empty()) o.modules.push_back(ModuleSetup{});
    if (!o.udpPort && !o.pty && o.comPorts.empty()) {
        o.udpPort = 0;
        o.pty = true;
    }
    // The check runs against the final list, default module included. So a --fault for address 1
    // without any --module is accepted, because the help gives the default module address 1.
    for (const auto& f : o.faults)
        if (std::none_of(o.modules.begin(), o.modules.end(),
                         [&](const ModuleSetup& m) { return m.address == f.address; }))
            return "--fault names address " + std::to_string(f.address) + ", where no module is";
    return o;
}

std::string VersionText() {
    return dx::VersionText("dx61x-sim");
}

std::string UsageText() {
    // The column the options' descriptions start at, and the widest line.
    constexpr size_t kHelpIndent = 19;
    constexpr size_t kHelpWidth = 90;
    // The first line of the wrapped fault text gets its indent from the spaces before the raw
    // string closes. Wrapped supplies the indent of every later line.
    return R"(dx61x-sim: virtual DX-610..DX-614 modules on one bus, for the W_DX610 program.

Usage: dx61x-sim [OPTION]...

  --module ADDR[,model=610..614][,fw=3.00][,proto=qlink|modbus][,speed=9600][,parity=even|odd|none]
                   a module at bus address ADDR (repeatable; default: one DX-610, address 1,
                   firmware 3.00, QLink-2, 9600 Bd, even parity)
  --udp PORT       serve QLink-2 over UDP on 127.0.0.1:PORT (0 = any free port)
  --pty            serve a serial line (pseudo-terminal): QLink-2 and Modbus RTU
  --com N          link COMN to the serial line, so the program finds it as COM port N
                   (implies --pty; the link is removed when the simulator stops)
  --pulse PERIOD   let the inputs of every module count through 0..15, one step per
                   PERIOD (e.g. 500ms), so a demonstration shows life
  --fault ADDR:KIND[:N]
                   )" +
           Wrapped("every Nth reply of module ADDR suffers KIND: " + FaultKinds(false) +
                       " (none switches it off)",
                   kHelpIndent, kHelpWidth) +
           R"(  --late DELAY     how late a late reply comes (default 1500ms)
  --pace           keep a real line's time on the serial line: a request is heard after
                   its characters' time at the line's speed, a reply goes out one
                   11-bit character time per byte (default: at once)
  --reply-delay DELAY
                   how long every module waits before it replies (default 0ms)
  --no-console     read no commands from standard input; run until SIGINT or SIGTERM
  --lang cs|en     the language of the W_DX610 programs; the virtual module, a
                   developer's tool, speaks English in both
  -h, --help       show this text and stop
      --version    show the version and stop

Options take their value as --udp 0 or --udp=0; a long option may be shortened as
long as it stays unambiguous.

Without --udp, --pty and --com both a serial line and UDP on a free port are served.
Type "help" at the console for its commands.
)";
}

} // namespace dxsim
