// What dx61x serve costs, against the virtual module in-process and the real driver
// libraries:
// 1. latency: the median of one counter read made directly through the driver (one
//    transaction over UDP on loopback) beside the same read as a Modbus TCP request
//    (libmodbus client -> gateway -> the same transaction), so the difference is what
//    the server adds;
// 2. load: 16 clients each polling 4 input registers (CNT0 and CNT1) at 10 Hz on a
//    pseudo-terminal line at 115200 Bd that keeps a real line's time: failed requests,
//    transactions per request, and how busy the line was.
//
//   gateway_bench [reads] [seconds]     (defaults 2000 reads, 60 s of load)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <modbus/modbus.h>
#include <sstream>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Gateway.h"
#include "InterfaceKind.h"
#include "Link.h"
#include "Operations.h"
#include "TcpServer.h"
#include "TransactionObserver.h"
#include "VirtualBus.h"

namespace {

using Clock = std::chrono::steady_clock;
using dx::gateway::Gateway;
using dx::gateway::TcpServer;

double MedianUs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Us(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Counts transactions and adds up their round trips.
struct LineUse {
    std::atomic<uint64_t> transactions{0};
    std::atomic<uint64_t> busyUs{0};
};
void Count(const dx::TransactionRecord& r, void* context) {
    auto* use = static_cast<LineUse*>(context);
    ++use->transactions;
    use->busyUs += r.roundTripUs;
}

// A gateway and its server on the open line, in a thread of their own, until stopped.
class RunningServer {
  public:
    explicit RunningServer(const dx::ops::Link& link, unsigned maxClients = 16)
        : gateway_(link, {}), log_(), server_(gateway_, Options(maxClients), log_) {
        if (std::string why = server_.Listen(); !why.empty()) {
            std::fprintf(stderr, "listen: %s\n", why.c_str());
            std::exit(1);
        }
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { server_.Run(stop_); });
    }
    ~RunningServer() {
        const uint64_t one = 1;
        (void)!::write(stop_, &one, sizeof one);
        thread_.join();
        ::close(stop_);
    }
    int port() const { return server_.Port(); }

  private:
    static dx::gateway::ServerOptions Options(unsigned maxClients) {
        dx::gateway::ServerOptions o;
        o.listen.port = 0;
        o.maxClients = maxClients;
        return o;
    }
    Gateway gateway_;
    std::ostringstream log_;
    TcpServer server_;
    int stop_ = -1;
    std::thread thread_;
};

modbus_t* Client(int port, int unit) {
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    modbus_set_slave(ctx, unit);
    modbus_set_response_timeout(ctx, 2, 0);
    if (modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "connect: %s\n", modbus_strerror(errno));
        std::exit(1);
    }
    return ctx;
}

void Latency(int reads) {
    dxsim::VirtualBus bus;
    bus.AddModule({.address = 1, .model = 612});
    dx::ops::ConnectionSpec spec;
    spec.kind = dx::ikLanConverter;
    spec.udpPort = bus.ServeUdp();
    spec.timeoutMs = 1000;
    dx::ops::ScopedLink line;
    if (auto o = line.Open(spec); !o.ok()) {
        std::fprintf(stderr, "open: %s\n", o.text.c_str());
        std::exit(1);
    }
    std::vector<double> direct, served;
    uint32_t value = 0;
    RunningServer server(line.link());
    modbus_t* ctx = Client(server.port(), 1);
    uint16_t regs[2];
    // Warm up both paths (the first request identifies the unit), then alternate so
    // that both see the same machine.
    dx::ops::ReadCounter(line.link(), 0, value);
    modbus_read_input_registers(ctx, 0, 2, regs);
    int failed = 0;
    for (int i = 0; i < reads; ++i) {
        auto t0 = Clock::now();
        // The server's thread is idle between requests: the line is free here.
        if (!dx::ops::ReadCounter(line.link(), 0, value).ok()) ++failed;
        auto t1 = Clock::now();
        if (modbus_read_input_registers(ctx, 0, 2, regs) != 2) ++failed;
        auto t2 = Clock::now();
        direct.push_back(Us(t1 - t0));
        served.push_back(Us(t2 - t1));
    }
    modbus_close(ctx);
    modbus_free(ctx);
    const double d = MedianUs(direct), s = MedianUs(served);
    std::printf("latency over UDP, %d reads of CNT0 each way (median):\n", reads);
    std::printf("  direct through the driver   %8.1f us\n", d);
    std::printf("  Modbus TCP through serve    %8.1f us\n", s);
    std::printf("  added by the server         %8.1f us (%.1f %%)  failed %d\n", s - d,
                100.0 * (s - d) / d, failed);
}

void Load(int seconds) {
    constexpr int kClients = 16, kHz = 10;
    dxsim::VirtualBus bus;
    bus.AddModule({.address = 1, .model = 612, .speedCode = 8});
    const auto home =
        std::filesystem::temp_directory_path() / ("gateway_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    bus.LinkComPort(9);
    // The line keeps a real line's time at its speed: its busy share is a real one.
    bus.PaceLine(true);
    dx::ops::ConnectionSpec spec;
    spec.kind = dx::ikSerial;
    spec.comPort = 9;
    spec.speed = 115200;
    dx::ops::ScopedLink line;
    if (auto o = line.Open(spec); !o.ok()) {
        std::fprintf(stderr, "open: %s\n", o.text.c_str());
        std::exit(1);
    }
    LineUse use;
    RunningServer server(line.link(), kClients);
    std::atomic<int> requests{0}, failed{0};
    std::vector<double> latencies[kClients];
    // The unit is identified by the first request; counted from here on.
    {
        modbus_t* ctx = Client(server.port(), 1);
        uint16_t regs[4];
        modbus_read_input_registers(ctx, 0, 4, regs);
        modbus_close(ctx);
        modbus_free(ctx);
    }
    dx::SetTransactionObserver(&Count, &use);
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    std::vector<std::thread> clients;
    for (int k = 0; k < kClients; ++k)
        clients.emplace_back([&, k] {
            modbus_t* ctx = Client(server.port(), 1);
            uint16_t regs[4];
            // Each client starts at its own phase within the period, as real pollers do.
            auto next = start + std::chrono::milliseconds(k * 1000 / kHz / kClients);
            while (next < end) {
                std::this_thread::sleep_until(next);
                const auto t0 = Clock::now();
                ++requests;
                if (modbus_read_input_registers(ctx, 0, 4, regs) != 4) ++failed;
                latencies[k].push_back(Us(Clock::now() - t0));
                next += std::chrono::milliseconds(1000 / kHz);
            }
            modbus_close(ctx);
            modbus_free(ctx);
        });
    for (std::thread& t : clients)
        t.join();
    const double elapsedUs = Us(Clock::now() - start);
    dx::SetTransactionObserver(nullptr, nullptr);
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    std::printf("load: %d clients x %d Hz x %d s, 4 input registers each, pseudo-terminal "
                "QLink-2 at 115200 Bd:\n",
                kClients, kHz, seconds);
    std::printf("  requests %d, failed %d\n", requests.load(), failed.load());
    std::printf("  transactions %llu (%.2f per request; CNT0 and CNT1 take one each)\n",
                static_cast<unsigned long long>(use.transactions.load()),
                double(use.transactions.load()) / std::max(1, requests.load()));
    std::printf("  line busy %.1f %% of the time (sum of round trips / elapsed)\n",
                100.0 * double(use.busyUs.load()) / elapsedUs);
    std::printf("  request latency median %.2f ms, 99th percentile %.2f ms, longest %.2f ms\n",
                all[all.size() / 2] / 1000, all[all.size() * 99 / 100] / 1000, all.back() / 1000);
    std::filesystem::remove_all(home);
}

} // namespace

int main(int argc, char** argv) {
    const int reads = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    Latency(reads);
    if (seconds > 0) Load(seconds);
    return 0;
}
