/*
 * Turns the simulator's typed command lines into actions on the virtual bus and its modules, and
 * renders a module's state as text. Execute splits a line into words and first handles the
 * commands that need no module (help, quit, pulse, show). It then reads the second word as a bus
 * address, finds the module through bus_.Find and dispatches on the command and its word count.
 * Each command returns "" when done, or a one-line message. Describe builds the multi-line report
 * that show prints, using the small helpers that format bits, hex and settings.
 */
#include "Console.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "LineSettings.h"
#include "Options.h"

namespace dxsim {

namespace {

// The low four bits, most significant first: 5 gives "0101". Higher bits are ignored.
std::string Bits4(uint8_t v) {
    std::string s;
    for (int n = 3; n >= 0; --n)
        s += (v >> n) & 1 ? '1' : '0';
    return s;
}

// Zero-padded to `width` hex digits after "0x": Hex(6, 8) gives "0x00000006". The 16-byte buffer
// holds "0x", eight digits and the terminator; snprintf cuts anything longer.
std::string Hex(uint32_t v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", width, v);
    return buf;
}

// Names of the set bits in the table's order, separated by blanks, or "-" when none is set. Bits
// outside the table are not shown.
std::string StatusNames(uint32_t s) {
    const std::pair<uint32_t, const char*> names[] = {{status_bit::FN, "FN"},
                                                      {status_bit::PRF, "PRF"},
                                                      {status_bit::PWR, "PWR"},
                                                      {status_bit::RST, "RST"},
                                                      {status_bit::ERR24, "ERR24"}};
    std::string out;
    for (const auto& [bit, name] : names)
        if (s & bit) out += std::string(out.empty() ? "" : " ") + name;
    return out.empty() ? "-" : out;
}

// Code 0 is even, 1 odd and 2 none. Any other code gives "?" instead of reading past the table.
const char* ParityName(uint8_t p) {
    static const char* const names[] = {"even", "odd", "none"};
    return p < 3 ? names[p] : "?";
}

// Protocol 1 is Modbus RTU and every other value QLink-2. speedCode is a position in the speed
// table, turned into Bd by SpeedOfPosition.
std::string Settings(uint8_t address, uint8_t protocol, uint8_t speedCode, uint8_t parity) {
    std::ostringstream s;
    s << "address " << int(address) << ", " << (protocol == 1 ? "Modbus RTU" : "QLink-2") << ", "
      << dx::SpeedOfPosition(speedCode) << " Bd, parity " << ParityName(parity);
    return s.str();
}

} // namespace

std::string Console::HelpText() {
    return R"(Commands (ADDR is a module's present bus address; numbers may be 0x hex):
  show [ADDR]              modules: settings, inputs, outputs, counters, status register;
                           without ADDR also the bytes that formed no request
  in ADDR MASK             set the physical inputs DIN0..DIN3 (bits 0..3), e.g. in 5 0x3
  err24 ADDR on|off        the 24 V supply fails / is back (status bit ERR24)
  status ADDR BITS         set status register bits, e.g. status 5 0x6 (FN, PRF)
  fault ADDR KIND [N]      every Nth reply suffers KIND: noreply late badcrc noise wrongaddr
                           flood trickle falsestarts short double none
  late ADDR MS             how late a late reply comes, in ms (and how long a flood,
                           a trickle or false starts go on)
  reg ADDR R [V]           read configuration register R, or write V into it
  restart ADDR             restart the module (new register settings take effect)
  pulse PERIOD|off         count the inputs of all modules through 0..15, e.g. pulse 500ms
  help                     this text
  quit                     stop (so do Ctrl-D, Ctrl-C and SIGTERM)
)";
}

std::string Console::Describe(const VirtualModule& m) {
    const ActiveSettings a = m.Active();
    std::ostringstream s;
    s << m.Name() << " v." << m.VersionText() << "  "
      << Settings(a.address, a.protocol, a.speedCode, a.parity) << "\n";
    // The settings registers as they stand now, compared with the active settings. Since they take
    // effect only at a restart, the "after restart" line appears only when the two differ.
    const ActiveSettings next{m.Register(63), m.Register(59), m.Register(62), m.Register(60)};
    if (!(next == a))
        s << "  after restart: "
          << Settings(next.address, next.protocol, next.speedCode, next.parity) << "\n";
    s << "  inputs  DIN3..0 " << Bits4(m.Inputs()) << " (physical " << Bits4(m.PhysicalInputs())
      << ")\n";
    s << "  outputs DOUT3..0 " << Bits4(m.Outputs()) << " (written " << Bits4(m.WrittenOutputs())
      << ")\n";
    s << "  counters";
    for (int n = 0; n < 4; ++n)
        s << "  CNT" << n << " " << m.Counter(n) << (m.CounterRunning(n) ? " run" : " stop");
    s << "\n  status  " << Hex(m.StatusRegister(), 8) << " " << StatusNames(m.StatusRegister())
      << (m.SupplyFault() ? "  (24 V supply fault)" : "") << "\n";
    s << "  requests " << m.Requests() << ", fault " << FaultName(m.CurrentFault());
    // The period is shown only while a fault is set.
    if (m.CurrentFault() != Fault::None) s << " every " << m.FaultEvery();
    s << "\n";
    return s.str();
}

// Returns text for the console, where "" means the command was done with nothing to say. Quitting
// only sets quit_.
std::string Console::Execute(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    // Splitting on whitespace means extra blanks between words change nothing.
    for (std::string word; in >> word;)
        w.push_back(word);
    if (w.empty()) return "";
    const std::string& c = w[0];
    if (c == "help" || c == "?") return HelpText();
    if (c == "quit" || c == "exit") {
        quit_ = true;
        return "";
    }
    if (c == "pulse" && w.size() == 2) {
        // "off" is handed to PulseInputs as a zero period, the same way as any parsed duration.
        const auto d =
            w[1] == "off" ? std::optional(std::chrono::milliseconds(0)) : ParseDuration(w[1]);
        if (!d) return "pulse wants a period such as 500ms, or off\n";
        bus_.PulseInputs(*d);
        return "";
    }
    if (c == "show" && w.size() == 1) {
        std::string all;
        for (VirtualModule* m : bus_.Modules())
            all += Describe(*m);
        // Text that was never meant for the line (a program's output that went astray)
        // or noise: what arrived and formed no request.
        all += "bus: " + std::to_string(bus_.StrayBytes()) + " bytes formed no request\n";
        return all;
    }
    // Every other command names a module first.
    if (w.size() < 2) return "unknown command or missing arguments: " + line + " (try help)\n";
    // ParseNumber is capped at 255, so an address above that or an unreadable word is reported
    // like an address where no module answers.
    const auto address = ParseNumber(w[1], 255);
    VirtualModule* m = address ? bus_.Find(static_cast<uint8_t>(*address)) : nullptr;
    if (!m) return "no module answers at address " + w[1] + "\n";
    // A missing word gives nullopt, just like a bad one, so each command checks a single optional.
    auto number = [&](size_t i, unsigned long max) {
        return i < w.size() ? ParseNumber(w[i], max) : std::nullopt;
    };

    // A show with an address only gets here after the lookup, so an absent module yields "no
    // module answers" rather than an empty report.
    if (c == "show" && w.size() == 2) return Describe(*m);
    if (c == "in" && w.size() == 3) {
        const auto v = number(2, 15);
        if (!v) return "in wants a mask 0..15 (0x0..0xF)\n";
        m->SetInputs(static_cast<uint8_t>(*v));
        return "";
    }
    if (c == "err24" && w.size() == 3 && (w[2] == "on" || w[2] == "off")) {
        m->SetSupplyFault(w[2] == "on");
        return "";
    }
    if (c == "status" && w.size() == 3) {
        const auto v = number(2, 0xFFFFFFFF);
        if (!v) return "status wants a 32-bit mask\n";
        m->SetStatusBits(static_cast<uint32_t>(*v));
        return "";
    }
    if (c == "fault" && (w.size() == 3 || w.size() == 4)) {
        const auto f = FaultOfName(w[2]);
        // Without N, every reply suffers the fault. N must lie between 1 and 1,000,000, and 0 is
        // refused together with an unknown kind.
        const auto every = w.size() == 4 ? number(3, 1'000'000) : std::optional<unsigned long>(1);
        if (!f || !every || *every == 0)
            return "fault wants KIND [N]: noreply late badcrc noise wrongaddr flood trickle "
                   "falsestarts short double none\n";
        m->SetFault(*f, static_cast<int>(*every));
        return "";
    }
    if (c == "late" && w.size() == 3) {
        const auto d = ParseDuration(w[2]);
        if (!d) return "late wants a delay in ms\n";
        m->SetLateDelay(*d);
        return "";
    }
    if (c == "reg" && (w.size() == 3 || w.size() == 4)) {
        const auto r = number(2, 255);
        // The register number is checked against the module's own table before any read or write,
        // so a bad number never reaches Register or SetRegister.
        if (!r || !VirtualModule::RegisterExists(static_cast<uint8_t>(*r)))
            return "no such register (32..43, 52, 59, 60, 62, 63)\n";
        if (w.size() == 3)
            return "register " + w[2] + " = " +
                   std::to_string(m->Register(static_cast<uint8_t>(*r))) + "\n";
        const auto v = number(3, 255);
        if (!v) return "reg wants a value 0..255\n";
        // Any nonzero result from SetRegister is reported as a refusal, and its value is not
        // passed on.
        if (const uint8_t s = m->SetRegister(static_cast<uint8_t>(*r), static_cast<uint8_t>(*v));
            s != 0)
            return "refused: the module cannot take that value\n";
        return "";
    }
    // Register writes made with reg only become the active settings through this restart, as
    // Describe's "after restart" line shows.
    if (c == "restart" && w.size() == 2) {
        m->Restart();
        return "";
    }
    return "unknown command or wrong arguments: " + line + " (try help)\n";
}

} // namespace dxsim
