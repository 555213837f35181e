/*
 * Soaks the Modbus TCP gateway: a virtual module on one line (UDP or a linked COM port) is preset
 * with known counters, registers and inputs, a gateway and TCP server run in their own thread on
 * that line, and a libmodbus client sends randomly chosen reads. In each block of faultEvery
 * transactions, one at a random slot has its reply damaged by the next fault in the options' list,
 * rotating. Every answer is compared with what the module holds and tallied as good, wrong, a
 * Modbus exception or a client failure. FormatGatewayFigures turns the tallies into a text report.
 */
#include "GatewaySoak.h"

#include <cerrno>
#include <filesystem>
#include <modbus/modbus.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include "CommandCodes.h"
#include "Gateway.h"
#include "InterfaceKind.h"
#include "Link.h"
#include "TcpServer.h"
#include "VirtualBus.h"

namespace dxsoak {
namespace {

using Clock = std::chrono::steady_clock;
using dxsim::Fault;

// Both the virtual module's address and the Modbus slave id the client sends.
constexpr uint8_t kUnit = 5;

// One request: a counter (two input registers), the inputs, or a configuration register,
// each one transaction.
enum class Ask { Counter, Inputs, Register };
struct Request {
    Ask ask;
    int n; // counter 0 to 3, or the register
};

// Seventeen requests in all (four counters, the inputs, registers 32 to 43), each equally likely
// to be picked.
std::vector<Request> Requests() {
    std::vector<Request> all;
    for (int k = 0; k < 4; ++k)
        all.push_back({Ask::Counter, k});
    all.push_back({Ask::Inputs, 0});
    for (int r = 32; r <= 43; ++r)
        all.push_back({Ask::Register, r});
    return all;
}

// Registers hold r * 3, so 43 gives 129 and still fits a byte; a refused counter preset throws
// rather than soak against unknown values.
void PrepareGatewayModule(dxsim::VirtualModule& m) {
    for (int r = 32; r <= 43; ++r)
        m.SetRegister(static_cast<uint8_t>(r), static_cast<uint8_t>(r * 3));
    for (uint8_t k = 0; k < 4; ++k) {
        // Distinct value per counter, e.g. k = 1: 0x02040608 + 0x10000000 = 0x12040608, sent low
        // byte first after a leading zero.
        const uint32_t v = 0x01020304u * (k + 1) + 0x10000000u * k;
        dxsim::Request preset{kUnit,
                              dx::cmd::WriteObject,
                              static_cast<uint8_t>(dx::obj::Counter0 + k),
                              {0, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}};
        if (m.Handle(preset).status != 0) throw std::runtime_error("counter preset refused");
    }
    // Inputs 0 and 2 set, 1 and 3 clear, so the bit check can tell on from off.
    m.SetInputs(0x5);
}

} // namespace

GatewaySoakFigures RunGatewaySoak(SoakLine line, const SoakOptions& o) {
    GatewaySoakFigures f;
    // mkdtemp replaces the XXXXXX in place; XDG_CONFIG_HOME then points at this fresh folder,
    // which both normal returns remove.
    std::string folder = (std::filesystem::temp_directory_path() / "dx-gwsoak-XXXXXX").string();
    if (!::mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);

    dxsim::VirtualBus bus;
    dxsim::ModuleSetup setup{.address = kUnit};
    dx::ops::ConnectionSpec spec;
    spec.timeoutMs = static_cast<uint32_t>(o.timeout.count());
    // On a serial line the driver's parity and the module's must match (2 on both) for any
    // exchange to succeed.
    if (line == SoakLine::Udp) {
        spec.kind = dx::ikLanConverter;
        spec.udpPort = bus.ServeUdp();
    } else {
        spec.kind = line == SoakLine::SerialModbus ? dx::ikSerialModbus : dx::ikSerial;
        spec.comPort = static_cast<uint16_t>(o.comPort);
        spec.speed = 19200;
        spec.parity = 2;
        setup.speedCode = 5;
        setup.parity = 2;
        setup.protocol = line == SoakLine::SerialModbus ? 1 : 0;
        bus.LinkComPort(o.comPort);
    }
    dxsim::VirtualModule& m = bus.AddModule(setup);
    m.SetLateDelay(o.lateDelay);
    PrepareGatewayModule(m);

    dx::ops::ScopedLink link;
    // On failure only setupError is set, which makes Holds() false.
    if (auto out = link.Open(spec); !out.ok()) {
        f.setupError = out.status;
        std::filesystem::remove_all(folder);
        return f;
    }
    dx::gateway::Gateway gateway(link.link(), {});
    std::ostringstream log;
    dx::gateway::ServerOptions so;
    // Port 0 lets the system choose; Port() reports the chosen one to the client.
    so.listen.port = 0;
    dx::gateway::TcpServer server(gateway, so, log);
    if (std::string why = server.Listen(); !why.empty()) throw std::runtime_error(why);
    // Writing to this eventfd at the end is what makes Run return so the thread can be joined.
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    std::thread serving([&] { server.Run(stop); });

    modbus_t* ctx = modbus_new_tcp("127.0.0.1", server.Port());
    modbus_set_slave(ctx, kUnit);
    // Longer than any transaction: an answer always comes, an exception at worst.
    modbus_set_response_timeout(ctx, 5, 0);
    modbus_connect(ctx);

    const std::vector<Request> requests = Requests();
    std::mt19937 random(o.seed);
    std::uniform_int_distribution<size_t> pick(0, requests.size() - 1);
    std::uniform_int_distribution<int> slot(0, o.faultEvery - 1);
    int faultSlot = slot(random);
    size_t faultTurn = 0;
    const auto begin = Clock::now();
    // The first request identifies the unit: made clean.
    uint16_t regs[2];
    // Its result is not counted, but begin is already taken, so it falls within elapsed.
    modbus_read_input_registers(ctx, 0, 2, regs);

    for (int i = 0; i < o.transactions; ++i) {
        // E.g. faultEvery 10 and a drawn slot of 3: transaction 3 is damaged, and at i = 10 a new
        // slot is drawn for transactions 10 to 19.
        const int inBlock = i % o.faultEvery;
        if (inBlock == 0 && i > 0) faultSlot = slot(random);
        Fault fault = Fault::None;
        if (inBlock == faultSlot && !o.faults.empty())
            fault = o.faults[faultTurn++ % o.faults.size()];
        const Request r = requests[pick(random)];
        // Counted under FaultName(Fault::None) too, so the clean requests appear in the report.
        ++f.injected[dxsim::FaultName(fault)];

        m.SetFault(fault);
        const auto started = Clock::now();
        int rc = -1;
        uint8_t bits[4];
        switch (r.ask) {
        case Ask::Counter:
            // Counter k sits at input registers 2k and 2k + 1, high word first.
            rc = modbus_read_input_registers(ctx, 2 * r.n, 2, regs);
            break;
        case Ask::Inputs:
            rc = modbus_read_input_bits(ctx, 0, 4, bits);
            break;
        case Ask::Register:
            // Configuration register r is served as holding register 100 + r.
            rc = modbus_read_registers(ctx, 100 + r.n, 1, regs);
            break;
        }
        // Saved at once, before any later call can overwrite errno.
        const int error = errno;
        m.SetFault(Fault::None);
        // For faults IsStream reports, waits until lateDelay plus kStreamTail past the start
        // before the next request.
        if (IsStream(fault)) std::this_thread::sleep_until(started + o.lateDelay + kStreamTail);
        ++f.requests;
        if (rc < 0) {
            // libmodbus reports a Modbus exception as MODBUS_ENOBASE plus its code; anything else
            // (a timeout, a broken socket) is a client failure and the connection is rebuilt.
            if (error > MODBUS_ENOBASE && error < MODBUS_ENOBASE + MODBUS_EXCEPTION_MAX) {
                ++f.exceptions[error - MODBUS_ENOBASE];
            } else {
                ++f.clientFailures;
                modbus_close(ctx);
                modbus_connect(ctx);
            }
            continue;
        }
        bool right = false;
        switch (r.ask) {
        case Ask::Counter:
            right = (uint32_t{regs[0]} << 16 | regs[1]) == m.Counter(r.n);
            break;
        case Ask::Inputs: {
            const uint8_t in = m.Inputs();
            right = true;
            for (int b = 0; b < 4; ++b)
                right = right && bits[b] == ((in >> b) & 1);
            break;
        }
        case Ask::Register:
            right = regs[0] == m.Register(static_cast<uint8_t>(r.n));
            break;
        }
        right ? ++f.good : ++f.wrongValues;
    }
    f.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
    modbus_close(ctx);
    modbus_free(ctx);
    const uint64_t one = 1;
    (void)!::write(stop, &one, sizeof one);
    serving.join();
    ::close(stop);
    std::filesystem::remove_all(folder);
    return f;
}

std::string FormatGatewayFigures(SoakLine line, const SoakOptions& o, const GatewaySoakFigures& f) {
    std::ostringstream s;
    s << "gateway over " << LineName(line) << ": " << f.requests << " requests, one in "
      << o.faultEvery << " damaged, time-out " << o.timeout.count() << " ms, " << f.elapsed.count()
      << " ms\n";
    s << "  good " << f.good << ", wrong values " << f.wrongValues << ", no answer "
      << f.clientFailures << "\n  exceptions:";
    // Exception codes print in hex, their counts in decimal.
    for (const auto& [code, n] : f.exceptions)
        s << " 0x" << std::hex << code << std::dec << " x" << n;
    s << "\n  injected:";
    for (const auto& [name, n] : f.injected)
        s << " " << name << " " << n;
    s << "\n";
    return s.str();
}

} // namespace dxsoak
