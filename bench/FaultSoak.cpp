/*
 * Drives one real driver library against an in-process virtual module and tallies how each answer
 * turns out. RunSoak prepares a module whose registers, counters and inputs hold distinct values,
 * binds the driver through Line, then issues seeded random reads, damaging one reply per block of
 * faultEvery with the faults in turn. Each answer counts as good, wrong value, failed with the
 * code ExpectedCode gives, or failed otherwise; FormatFigures prints the tallies.
 */
#include "FaultSoak.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ComPortMap.h"
#include "CommandCodes.h"
#include "DriverCodes.h"
#include "LineSettings.h"
#include "ModuleTransaction.h"
#include "Rxxx738.h"
#include "VirtualBus.h"
#include "dx_driver_abi.h"

namespace dxsoak {
namespace {

using Clock = std::chrono::steady_clock;
using dxsim::Fault;

// Prepare's counter presets and every request in Exchange go to this address, and RunSoak creates
// the module with the same one.
constexpr uint8_t kModuleAddress = 5;
constexpr unsigned kSerialKind = 0, kUsbKind = 3, kLanKind = 4, kModbusKind = 5;
// Registers every model has that take any value: each gets a value of its own, so a
// reply meant for one register and taken for another shows.
constexpr uint8_t kRegisters[] = {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43};

// The code each fault must give, from the drivers' table; nullopt: the right answer.
std::optional<uint32_t> ExpectedCode(Fault fault, SoakLine line) {
    switch (fault) {
    case Fault::NoReply:
    case Fault::LateReply:
        return dxdrv::code::Timeout;
    case Fault::BadCrc:
    case Fault::WrongAddress:
    case Fault::Flood:
    case Fault::Trickle:
        return dxdrv::code::TimeoutGarbled;
    case Fault::ShortReply: // Modbus: whole and checked, but without its data
        return line == SoakLine::SerialModbus ? dxdrv::code::BadReplyLength
                                              : dxdrv::code::ReplyCutShort;
    // Noise, FalseStarts, None and any other fault expect no particular code, so a failure under
    // them counts as another code in RunSoak.
    default:
        return std::nullopt;
    }
}

// A folder of its own for the COM link, removed at the end.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dx-soak-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        ::setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

  private:
    std::filesystem::path path_;
};

// One read and how to tell its true answer.
struct Read {
    uint8_t command = 0;
    uint8_t object = 0;
    uint8_t reg = 0; // for register reads
};

// Seventeen reads: the twelve registers, the four counters and the input lines; RunSoak picks
// among them uniformly.
std::vector<Read> Reads() {
    std::vector<Read> reads;
    for (uint8_t r : kRegisters)
        reads.push_back({dx::cmd::ReadRegister, 0, r});
    for (uint8_t k = 0; k < 4; ++k)
        reads.push_back({dx::cmd::ReadObject, static_cast<uint8_t>(dx::obj::Counter0 + k), 0});
    reads.push_back({dx::cmd::ReadObject, dx::obj::IoLines, 0});
    return reads;
}

// The module's distinct values: registers, counters and inputs.
void Prepare(dxsim::VirtualModule& m) {
    // Register i gets 0x11 times (i+1): register 32 holds 0x11, register 43 holds 0xCC.
    for (size_t i = 0; i < std::size(kRegisters); ++i)
        m.SetRegister(kRegisters[i], static_cast<uint8_t>(0x11 * (i + 1)));
    for (uint8_t k = 0; k < 4; ++k) {
        // Keeps the counters apart in every byte: counter 0 is 0x01020304, counter 1 is
        // 0x12040608, counter 3 is 0x34080C10.
        const uint32_t v = 0x01020304u * (k + 1) + 0x10000000u * k;
        // The preset goes through the module's own request handling, with the value low byte first
        // after a leading zero byte; any refusal aborts the soak.
        dxsim::Request preset{kModuleAddress,
                              dx::cmd::WriteObject,
                              static_cast<uint8_t>(dx::obj::Counter0 + k),
                              {0, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}};
        if (m.Handle(preset).status != 0) throw std::runtime_error("counter preset refused");
    }
    m.SetInputs(0x5);
}

// True when the answer is what the module holds.
bool IsTrue(const Read& read, const dx::TTransaction& t, const dxsim::VirtualModule& m) {
    // A register read counts only when both echoed register fields match the register asked for
    // and the value matches, so a reply meant for another register is caught.
    if (read.command == dx::cmd::ReadRegister)
        return t.D1 == read.reg && t.D2 == read.reg && t.D3 == m.Register(read.reg);
    if (read.object == dx::obj::IoLines) return dx::ValueOfData(t) == m.Inputs();
    return dx::ValueOfData(t) == m.Counter(read.object - dx::obj::Counter0);
}

class Line {
  public:
    Line(SoakLine line, const SoakOptions& o, dxsim::VirtualBus& bus) {
        dx::TParamBlock block{};
        kind_ = line == SoakLine::Udp           ? kLanKind
                : line == SoakLine::SerialQLink ? kSerialKind
                : line == SoakLine::Usb         ? kUsbKind
                                                : kModbusKind;
        if (line == SoakLine::Udp) {
            dx_lan_set_ip_text(block.data(), "127.0.0.1");
            // The UDP line gets its time-out here in the parameter block and again in
            // SetDriverConfig below.
            block[DX_LAN_UDP_PORT] = bus.ServeUdp();
            block[DX_LAN_UDP_TIMEOUT] = static_cast<uint32_t>(o.timeout.count());
            block[DX_LAN_IP_VERSION] = 4;
        } else if (line == SoakLine::Usb) {
            // The USB converter's link, as a person makes it for an adapter.
            if (dxports::LinkPort("USB-1738", bus.ServePty()))
                throw std::runtime_error("cannot link the USB converter");
        } else {
            // Serial lines reach their pty through the COM link kept under ScratchFolder's
            // XDG_CONFIG_HOME; the driver is given only the COM number.
            bus.LinkComPort(o.comPort);
            block[0] = o.comPort;
        }
        // On a bind error the constructor stops with handle_ as BindDriver left it; the destructor
        // releases only a non-zero handle but always unloads the driver.
        error_ = dx::BindDriver(kind_, handle_, block);
        if (error_ != 0) return;
        const bool modbus = line == SoakLine::SerialModbus;
        // Speed position 5 and parity position 2 for Modbus match the speedCode 5 and parity 2
        // that RunSoak gives the module; change them together.
        const int32_t speed = dx::SpeedOfPosition(modbus ? 5 : 4);
        // A pseudo-terminal carries no parity bit: the Modbus module runs without one.
        error_ = dx::SetDriverConfig(kind_, handle_, static_cast<uint32_t>(speed),
                                     static_cast<uint32_t>(o.timeout.count()), dx::kLineFixedValue,
                                     dx::ParityCodeOfPosition(modbus ? 2 : 0));
    }
    ~Line() {
        if (handle_ != 0) dx::ReleaseDriver(kind_, handle_);
        dx::UnloadDriver();
    }

    uint32_t Error() const { return error_; }

    // Only the driver call is timed; the answer comes back in t itself, and the response buffer is
    // not read.
    dx::TTransaction Exchange(const Read& read, Clock::duration& took) {
        dx::TTransaction t{
            kModuleAddress, read.command, read.object, 0, read.reg, read.reg, 0, 0, 0xEE};
        dx::TWordBuffer response{};
        const auto start = Clock::now();
        dx::ModuleTransaction(kind_, handle_, t, response);
        took = Clock::now() - start;
        return t;
    }

  private:
    unsigned kind_ = 0;
    uint32_t handle_ = 0;
    uint32_t error_ = 0;
};

} // namespace

const char* LineName(SoakLine line) {
    switch (line) {
    case SoakLine::Udp:
        return "UDP QLink-2 (libRDX1738)";
    case SoakLine::SerialQLink:
        return "serial QLink-2 on a pty (libRCOM738)";
    case SoakLine::Usb:
        return "USB converter QLink-2 on a pty (libRUSB1738)";
    default:
        return "serial Modbus RTU on a pty (libRMCOM738)";
    }
}

SoakFigures RunSoak(SoakLine line, const SoakOptions& o) {
    // The late reply must fall past the time-out, or a LateReply could arrive in time and not give
    // its expected Timeout code.
    if (o.lateDelay <= o.timeout)
        throw std::invalid_argument("a late reply must come after the time-out");
    SoakFigures f;
    // Declared before the bus and the driver, so it is destroyed after both and the folder is
    // removed last.
    ScratchFolder scratch;
    dxsim::VirtualBus bus;
    dxsim::ModuleSetup setup{.address = kModuleAddress};
    if (line == SoakLine::SerialModbus) {
        setup.protocol = 1;
        setup.speedCode = 5;
        setup.parity = 2;
    }
    dxsim::VirtualModule& m = bus.AddModule(setup);
    m.SetLateDelay(o.lateDelay);
    Prepare(m);

    Line driver(line, o, bus);
    if ((f.setupError = driver.Error()) != 0) return f;

    const std::vector<Read> reads = Reads();
    std::mt19937 random(o.seed);
    // Both distributions draw from the one seeded generator, so the seed fixes the fault positions
    // as well as the reads; faultEvery must be at least one.
    std::uniform_int_distribution<size_t> pick(0, reads.size() - 1);
    std::uniform_int_distribution<int> slot(0, o.faultEvery - 1);
    int faultSlot = slot(random);
    size_t faultTurn = 0;
    const auto limit = o.timeout + o.margin;
    const auto begin = Clock::now();

    for (int i = 0; i < o.transactions; ++i) {
        // One transaction in each block of faultEvery, at a random place in the block.
        const int inBlock = i % o.faultEvery;
        if (inBlock == 0 && i > 0) faultSlot = slot(random);
        Fault fault = Fault::None;
        // Faults rotate only on fault slots: with faultEvery 10 and the five default faults, 10
        // 000 transactions damage 1 000 replies, 200 of each kind; an empty list leaves every
        // reply clean.
        if (inBlock == faultSlot && !o.faults.empty())
            fault = o.faults[faultTurn++ % o.faults.size()];
        const Read read = reads[pick(random)];

        // The fault is set just for this exchange and cleared straight after, so the module
        // answers the next transaction undamaged.
        m.SetFault(fault);
        Clock::duration took{};
        const auto started = Clock::now();
        const dx::TTransaction t = driver.Exchange(read, took);
        m.SetFault(Fault::None);
        // A stream goes on after the transaction: let it end before the next one, which
        // is to be clean (this one has shown whether the driver ends in time).
        if (IsStream(fault)) std::this_thread::sleep_until(started + o.lateDelay + kStreamTail);

        ++f.transactions;
        FaultFigures& ff = f.byFault[dxsim::FaultName(fault)];
        ++ff.injected;
        // With the default 200 ms time-out and 100 ms margin, anything over 300 ms counts as
        // outlived.
        if (took > limit) ++f.outlived;
        const auto tookUs = std::chrono::duration_cast<std::chrono::microseconds>(took);
        f.longest = std::max(f.longest, tookUs);
        ff.longest = std::max(ff.longest, tookUs);
        const auto expected = ExpectedCode(fault, line);
        // Status 0 is judged by value alone: a damaged reply that still gave the right answer
        // counts as seen through, and a wrong one as a wrong value whatever the fault.
        if (t.Status == 0) {
            if (IsTrue(read, t, m)) {
                ++f.good;
                if (fault != Fault::None) ++ff.seenThrough;
            } else {
                ++f.wrongValues;
                ++ff.wrongValue;
            }
        } else if (expected && t.Status == *expected) {
            ++f.failedRightCode;
            ++ff.rightCode;
        } else {
            ++f.failedOtherCode;
            ++ff.other[t.Status];
        }
    }
    f.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
    return f;
}

std::string FormatFigures(SoakLine line, const SoakOptions& o, const SoakFigures& f) {
    std::ostringstream s;
    s << LineName(line) << "\n";
    if (f.setupError != 0) {
        s << "  driver set-up failed with code " << f.setupError << "\n";
        return s.str();
    }
    s << "  transactions " << f.transactions << ", one in " << o.faultEvery << " damaged, time-out "
      << o.timeout.count() << " ms, late replies after " << o.lateDelay.count() << " ms\n"
      << "  good answers            " << f.good << "\n"
      << "  failed, right code      " << f.failedRightCode << "\n"
      << "  failed, other code      " << f.failedOtherCode << "\n"
      << "  wrong values accepted   " << f.wrongValues << "\n"
      << "  outlived time-out+" << o.margin.count() << " ms " << f.outlived << " (longest "
      << f.longest.count() / 1000.0 << " ms)\n"
      << "  elapsed                 " << f.elapsed.count() / 1000.0 << " s\n"
      << "  by fault: injected / right code / seen through / wrong value / longest ms / other "
         "codes\n";
    // The map keeps faults in name order; other codes print as code x count, so 5x3 means status 5
    // three times.
    for (const auto& [name, ff] : f.byFault) {
        s << "    " << name << ": " << ff.injected << " / " << ff.rightCode << " / "
          << ff.seenThrough << " / " << ff.wrongValue << " / " << ff.longest.count() / 1000.0
          << " /";
        for (const auto& [code, n] : ff.other)
            s << " " << code << "x" << n;
        s << "\n";
    }
    return s.str();
}

} // namespace dxsoak
