#include "Options.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "LineSettings.h"

namespace dxsim {

namespace {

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
    if (digits.size() == 4 && digits[1] == '.') digits.erase(1, 1);
    const auto v = ParseNumber(digits, 999);
    if (!v) return std::nullopt;
    return static_cast<uint16_t>(*v);
}

std::optional<uint8_t> ParseSpeed(const std::string& text) {
    const auto v = ParseNumber(text, 1'000'000);
    if (!v) return std::nullopt;
    for (size_t i = 0; i < dx::kSpeedTable.size(); ++i)
        if (static_cast<unsigned long>(dx::kSpeedTable[i]) == *v) return static_cast<uint8_t>(i);
    return std::nullopt;
}

std::optional<uint8_t> ParseParity(const std::string& text) {
    const std::string names[] = {"even", "odd", "none"};
    for (uint8_t i = 0; i < 3; ++i)
        if (text == names[i]) return i;
    return std::nullopt;
}

// ADDR[,model=612][,fw=3.00][,proto=qlink|modbus][,speed=9600][,parity=even|odd|none]
std::variant<ModuleSetup, std::string> ParseModule(const std::string& text) {
    const auto parts = Split(text, ',');
    ModuleSetup m;
    const auto address = parts.empty() ? std::nullopt : ParseNumber(parts[0], 255);
    if (!address) return "--module needs an address 0..255 first: " + text;
    m.address = static_cast<uint8_t>(*address);
    for (size_t i = 1; i < parts.size(); ++i) {
        const auto eq = parts[i].find('=');
        const std::string key = parts[i].substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : parts[i].substr(eq + 1);
        bool ok = false;
        if (key == "model") {
            const auto v = ParseNumber(value, 614);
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
    if (m.protocol == 1 && m.firmware < 300)
        return "Modbus RTU needs firmware 3.00 or later: " + text;
    return m;
}

// ADDR:KIND[:N]
std::variant<FaultOption, std::string> ParseFault(const std::string& text) {
    const auto parts = Split(text, ':');
    FaultOption f;
    const auto address = parts.size() >= 2 ? ParseNumber(parts[0], 255) : std::nullopt;
    const auto fault = parts.size() >= 2 ? FaultOfName(parts[1]) : std::nullopt;
    const auto every =
        parts.size() == 3 ? ParseNumber(parts[2], 1'000'000) : std::optional<unsigned long>(1);
    if (!address || !fault || !every || *every == 0 || parts.size() > 3)
        return "--fault wants ADDR:KIND[:N] with KIND one of none, noreply, late, badcrc, noise, "
               "wrongaddr: " +
               text;
    f.address = static_cast<uint8_t>(*address);
    f.fault = *fault;
    f.everyNth = static_cast<int>(*every);
    return f;
}

} // namespace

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
    if (number.size() > 2 && number.ends_with("ms"))
        number.resize(number.size() - 2);
    else if (number.size() > 1 && number.ends_with("s")) {
        number.resize(number.size() - 1);
        scale = 1000;
    }
    const auto v = ParseNumber(number, 86'400'000);
    if (!v) return std::nullopt;
    return std::chrono::milliseconds(*v * scale);
}

std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--pty") {
            o.pty = true;
        } else if (a == "--no-console") {
            o.console = false;
        } else if (a == "--module" || a == "--udp" || a == "--com" || a == "--pulse" ||
                   a == "--fault" || a == "--late") {
            const auto v = value();
            if (!v) return a + " needs a value";
            if (a == "--module") {
                auto m = ParseModule(*v);
                if (auto* e = std::get_if<std::string>(&m)) return *e;
                o.modules.push_back(std::get<ModuleSetup>(m));
            } else if (a == "--udp") {
                const auto port = ParseNumber(*v, 65535);
                if (!port) return "--udp wants a port 0..65535 (0 = any free one): " + *v;
                o.udpPort = static_cast<uint16_t>(*port);
            } else if (a == "--com") {
                const auto n = ParseNumber(*v, 255);
                if (!n || *n == 0) return "--com wants a COM number 1..255: " + *v;
                o.comPorts.push_back(static_cast<unsigned>(*n));
            } else if (a == "--pulse") {
                const auto d = ParseDuration(*v);
                if (!d) return "--pulse wants a period such as 500ms or 2s: " + *v;
                o.pulse = *d;
            } else if (a == "--late") {
                const auto d = ParseDuration(*v);
                if (!d) return "--late wants a delay such as 1500ms: " + *v;
                o.lateDelay = *d;
            } else {
                auto f = ParseFault(*v);
                if (auto* e = std::get_if<std::string>(&f)) return *e;
                o.faults.push_back(std::get<FaultOption>(f));
            }
        } else {
            return "unknown option " + a + " (try --help)";
        }
    }
    if (o.modules.empty()) o.modules.push_back(ModuleSetup{});
    if (!o.udpPort && !o.pty && o.comPorts.empty()) {
        o.udpPort = 0;
        o.pty = true;
    }
    for (const auto& f : o.faults)
        if (std::none_of(o.modules.begin(), o.modules.end(),
                         [&](const ModuleSetup& m) { return m.address == f.address; }))
            return "--fault names address " + std::to_string(f.address) + ", where no module is";
    return o;
}

std::string UsageText() {
    return R"(dx61x-sim: virtual DX-610..DX-614 modules on one bus, for the W_DX610 program.

Usage: dx61x-sim [options]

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
                   every Nth reply of module ADDR suffers KIND: noreply, late, badcrc,
                   noise, wrongaddr (none switches it off)
  --late DELAY     how late a late reply comes (default 1500ms)
  --no-console     read no commands from standard input; run until SIGINT or SIGTERM
  -h, --help       this text

Without --udp, --pty and --com both a serial line and UDP on a free port are served.
Type "help" at the console for its commands.
)";
}

} // namespace dxsim
