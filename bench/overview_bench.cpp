// A round of the line overview against the line's least time for the same exchanges.
// For 16 and 40 modules:
//  - on a pseudo-terminal that keeps a real 9600 Bd line's time (each character 11 bits,
//    the module's reply delay), through the real serial driver: the least time of one
//    exchange is its request and reply on the wire and the module's delay;
//  - over UDP on loopback through the real LAN converter driver: the least time is the
//    same exchanges made directly one after the other (the median of 21 rounds of them,
//    interleaved with the overview's rounds, beside the median of the overview's).
// A round after identification is 7 exchanges a module. Prints the round (the mean of
// five on the paced line), the least time and their ratio; the goal is at most 1.2.
//
//   overview_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "LineSettings.h"
#include "Operations.h"
#include "Overview.h"
#include "ScanTiming.h"
#include "VirtualBus.h"

namespace {

using namespace dx;
using Clock = std::chrono::steady_clock;
constexpr unsigned kCom = 43;
constexpr int kRounds = 5;

std::vector<uint8_t> Populate(dxsim::VirtualBus& bus, int n) {
    std::vector<uint8_t> addresses;
    for (int i = 1; i <= n; ++i) {
        bus.AddModule({.address = static_cast<uint8_t>(i), .model = 610 + i % 5});
        addresses.push_back(static_cast<uint8_t>(i));
    }
    return addresses;
}

// The mean round in ms, after one round that identifies the modules.
double MeanRound(const ops::Link& link, const std::vector<uint8_t>& addresses) {
    ops::LineOverview overview(addresses);
    const ops::StopCheck never = [] { return false; };
    overview.PollRound(link, never);
    for (const auto& row : overview.Rows())
        if (row.failing) std::fprintf(stderr, "module %u does not answer\n", row.address);
    double total = 0;
    for (int r = 0; r < kRounds; ++r) {
        overview.PollRound(link, never);
        total += std::chrono::duration<double, std::milli>(overview.LastRound()).count();
    }
    return total / kRounds;
}

void Report(const char* line, int n, double round, double least) {
    std::printf("  %-22s %3d modules  round %9.2f ms  least %9.2f ms  ratio %.3f\n", line, n, round,
                least, round / least);
}

void Paced(int n) {
    dxsim::VirtualBus bus;
    const auto addresses = Populate(bus, n);
    bus.PaceLine(true);
    bus.SetReplyDelay(ops::kModuleReplyDelay);
    bus.LinkComPort(kCom);
    ops::ConnectionSpec spec;
    spec.kind = ikSerial;
    spec.comPort = kCom;
    spec.speed = 9600;
    ops::ScopedLink link;
    if (const ops::Outcome o = link.Open(spec); !o.ok()) {
        std::fprintf(stderr, "COM%u: %s\n", kCom, o.text.c_str());
        return;
    }
    const ops::ScanWaitParts p = ops::ScanWaitOf(false, 9600);
    const double exchange =
        std::chrono::duration<double, std::milli>(p.request + p.reply + p.moduleDelay).count();
    Report("QLink-2 9600 Bd paced", n, MeanRound(link.link(), addresses),
           n * double(ops::kPollExchanges) * exchange);
}

void Udp(int n) {
    dxsim::VirtualBus bus;
    const auto addresses = Populate(bus, n);
    ops::ConnectionSpec spec;
    spec.kind = ikLanConverter;
    spec.ipAddress = "127.0.0.1";
    spec.udpPort = bus.ServeUdp();
    spec.timeoutMs = 500;
    ops::ScopedLink link;
    if (const ops::Outcome o = link.Open(spec); !o.ok()) {
        std::fprintf(stderr, "UDP: %s\n", o.text.c_str());
        return;
    }
    // The least time: the same seven exchanges a module, made directly one after the
    // other, rounds of them interleaved with the overview's rounds; the median of each.
    ops::LineOverview overview(addresses);
    const ops::StopCheck never = [] { return false; };
    overview.PollRound(link.link(), never); // identifies
    std::vector<double> rounds, bare;
    for (int r = 0; r < 21; ++r) {
        overview.PollRound(link.link(), never);
        rounds.push_back(std::chrono::duration<double, std::milli>(overview.LastRound()).count());
        const auto start = Clock::now();
        ops::Link one = link.link();
        for (uint8_t a : addresses) {
            one.address = a;
            uint8_t bits = 0;
            uint32_t value = 0;
            ops::ReadInputs(one, bits);
            for (unsigned c = 0; c < kCounterCount; ++c)
                ops::ReadCounter(one, c, value);
            ops::ReadCounterRun(one, bits);
            ops::ReadStatusRegister(one, value);
        }
        bare.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(rounds.begin(), rounds.end());
    std::sort(bare.begin(), bare.end());
    Report("QLink-2 UDP loopback", n, rounds[rounds.size() / 2], bare[bare.size() / 2]);
}

} // namespace

int main() {
    std::printf("Line overview: one round against the line's least time\n");
    for (int n : {16, 40})
        Paced(n);
    for (int n : {16, 40})
        Udp(n);
    return 0;
}
