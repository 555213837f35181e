// What dx61x serve costs, against the virtual module in-process and the real driver
// libraries:
// 1. latency: the median of one counter read made directly through the driver (one
//    transaction over UDP on loopback) beside the same read as a Modbus TCP request
//    (libmodbus client -> gateway -> the same transaction), so the difference is what
//    the server adds;
// 2. load: 16 clients each polling 4 input registers (CNT0 and CNT1) at 10 Hz on a
//    pseudo-terminal line at 115200 Bd that keeps a real line's time: failed requests,
//    transactions per request, and how busy the line was;
// 3. nuisance: 16 clients polling at 5 Hz on that line, first alone, then beside one
//    client that sends requests and never reads the answers and one that sends a byte
//    every 0.45 s (both connect again whenever the server drops them): the good clients'
//    latency, 99th percentile against 99th percentile.
//
//   gateway_bench [reads] [seconds] [nuisance seconds]   (defaults 2000, 60, 30)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/socket.h>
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

// The well-behaved clients' latencies.
struct Polled {
    int requests = 0, failed = 0;
    uint64_t transactions = 0;
    double busyShare = 0;
    std::vector<double> latencies; // us, sorted
    double Percentile(double p) const {
        return latencies.empty() ? 0 : latencies[static_cast<size_t>(p * (latencies.size() - 1))];
    }
};

int RawConnect(int port, int receiveBuffer) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const timeval t{0, 200'000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends identification requests (FC 43 / 14) and never reads, through a 4 KiB buffer.
void NeverReads(int port, const std::atomic<bool>& stop, std::atomic<int>& dropped) {
    const uint8_t request[] = {0, 1, 0, 0, 0, 5, 1, 0x2B, 0x0E, 0x01, 0x00};
    while (!stop) {
        const int fd = RawConnect(port, 4096);
        if (fd < 0) return;
        for (size_t at = 0; !stop; at %= sizeof request) {
            const ssize_t n = ::send(fd, request + at, sizeof request - at, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Full: wait for room as a client's own event loop would, rather than
                // spinning (a spinning client takes a core of the two the server has).
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            if (n <= 0) {
                ++dropped;
                break;
            }
            at += static_cast<size_t>(n);
        }
        ::close(fd);
    }
}

// Sends a read of input registers one byte every 0.45 s, over and over.
void Trickles(int port, const std::atomic<bool>& stop, std::atomic<int>& dropped) {
    const uint8_t request[] = {0, 2, 0, 0, 0, 6, 1, 0x04, 0, 0, 0, 4};
    while (!stop) {
        const int fd = RawConnect(port, 0);
        if (fd < 0) return;
        for (size_t i = 0; !stop; i = (i + 1) % sizeof request) {
            if (::send(fd, &request[i], 1, MSG_NOSIGNAL) != 1) break;
            pollfd p{fd, POLLIN, 0};
            uint8_t answer[64];
            if (::poll(&p, 1, 450) > 0 && ::recv(fd, answer, sizeof answer, 0) <= 0) {
                ++dropped;
                break;
            }
        }
        ::close(fd);
    }
}

// kClients clients polling 4 input registers at hz on a paced pseudo-terminal QLink-2
// line at 115200 Bd for the seconds; with nuisance, the two bad clients beside them.
Polled Poll(int seconds, int hz, bool nuisance, int* dropped = nullptr) {
    constexpr int kClients = 16;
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
    RunningServer server(line.link(), kClients + 2);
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
    std::atomic<bool> stopBad{false};
    std::atomic<int> badDropped{0};
    std::thread neverReads, trickles;
    if (nuisance) {
        // GATEWAY_BENCH_BAD=never or =trickle runs one of the two alone.
        const char* only = std::getenv("GATEWAY_BENCH_BAD");
        const std::string which = only ? only : "";
        if (which != "trickle")
            neverReads = std::thread([&] { NeverReads(server.port(), stopBad, badDropped); });
        if (which != "never")
            trickles = std::thread([&] { Trickles(server.port(), stopBad, badDropped); });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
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
            auto next = start + std::chrono::milliseconds(k * 1000 / hz / kClients);
            while (next < end) {
                std::this_thread::sleep_until(next);
                const auto t0 = Clock::now();
                ++requests;
                if (modbus_read_input_registers(ctx, 0, 4, regs) != 4) ++failed;
                latencies[k].push_back(Us(Clock::now() - t0));
                next += std::chrono::milliseconds(1000 / hz);
            }
            modbus_close(ctx);
            modbus_free(ctx);
        });
    for (std::thread& t : clients)
        t.join();
    const double elapsedUs = Us(Clock::now() - start);
    dx::SetTransactionObserver(nullptr, nullptr);
    stopBad = true;
    for (std::thread* t : {&neverReads, &trickles})
        if (t->joinable()) t->join();
    Polled p;
    for (auto& l : latencies)
        p.latencies.insert(p.latencies.end(), l.begin(), l.end());
    std::sort(p.latencies.begin(), p.latencies.end());
    p.requests = requests;
    p.failed = failed;
    p.transactions = use.transactions;
    p.busyShare = double(use.busyUs.load()) / elapsedUs;
    if (dropped) *dropped = badDropped;
    std::filesystem::remove_all(home);
    return p;
}

void Load(int seconds) {
    constexpr int kClients = 16, kHz = 10;
    const Polled p = Poll(seconds, kHz, false);
    std::printf("load: %d clients x %d Hz x %d s, 4 input registers each, pseudo-terminal "
                "QLink-2 at 115200 Bd:\n",
                kClients, kHz, seconds);
    std::printf("  requests %d, failed %d\n", p.requests, p.failed);
    std::printf("  transactions %llu (%.2f per request; CNT0 and CNT1 take one each)\n",
                static_cast<unsigned long long>(p.transactions),
                double(p.transactions) / std::max(1, p.requests));
    std::printf("  line busy %.1f %% of the time (sum of round trips / elapsed)\n",
                100.0 * p.busyShare);
    std::printf("  request latency median %.2f ms, 99th percentile %.2f ms, longest %.2f ms\n",
                p.Percentile(0.5) / 1000, p.Percentile(0.99) / 1000, p.latencies.back() / 1000);
}

void Nuisance(int seconds) {
    constexpr int kHz = 5;
    int dropped = 0;
    const Polled alone = Poll(seconds, kHz, false);
    const Polled beside = Poll(seconds, kHz, true, &dropped);
    std::printf("nuisance: 16 clients x %d Hz x %d s on the paced line, alone and beside a "
                "client that never reads and one that trickles bytes:\n",
                kHz, seconds);
    for (const auto& [name, p] : {std::pair{"alone ", &alone}, std::pair{"beside", &beside}})
        std::printf("  %s requests %d, failed %d, median %.2f ms, p99 %.2f ms, longest %.2f ms\n",
                    name, p->requests, p->failed, p->Percentile(0.5) / 1000,
                    p->Percentile(0.99) / 1000, p->latencies.back() / 1000);
    std::printf("  p99 beside / alone %.2f; bad clients dropped %d times\n",
                beside.Percentile(0.99) / std::max(1.0, alone.Percentile(0.99)), dropped);
}

} // namespace

int main(int argc, char** argv) {
    const int reads = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const int nuisance = argc > 3 ? std::atoi(argv[3]) : 30;
    if (reads > 0) Latency(reads);
    if (seconds > 0) Load(seconds);
    if (nuisance > 0) Nuisance(nuisance);
    return 0;
}
