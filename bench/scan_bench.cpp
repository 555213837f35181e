// The bus scan's speed against the virtual module on a pseudo-terminal that keeps a real
// line's time (each character 11 bits at the line's speed, the module's reply delay),
// through the real serial driver libraries. For each scan it prints the wait the scan
// chose (with the pseudo-terminal's margin), the least safe wait (request + module delay
// + reply + silences, no margin), the time taken beside 256 x the least safe wait, and
// their ratio. The goal: a ratio of at most 1.2 at one speed with three modules present.
// The pass is timed up to its last address's wait; the longest wait after the last
// address (for a late reply still on its way) and the confirming pass (the silent
// addresses asked once more) are printed beside it, as what they add.
// It also prints, computed and not measured, the same for a USB adapter whose latency
// timer is 16 ms (the common default) and 1 ms (lowered).
//
//   scan_bench              QLink-2 and Modbus RTU, 256 addresses at 9600 and 115200 Bd
//   scan_bench --all        also 256 addresses x all 9 speeds (several minutes each)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "InterfaceKind.h"
#include "LineSettings.h"
#include "Scan.h"
#include "ScanTiming.h"
#include "VirtualBus.h"

namespace {

using namespace dx;
using std::chrono::milliseconds;

constexpr unsigned kCom = 41;
constexpr int k9600 = 4;
constexpr int k115200 = 8;

struct Run {
    const char* name;
    bool modbus;
    std::vector<int> speeds;
};

// Three modules per scanned speed: at the start, in the middle and at the end of the range.
void Populate(dxsim::VirtualBus& bus, bool modbus, const std::vector<int>& speeds) {
    const uint8_t addresses[] = {1, 128, 254};
    int n = 0;
    for (int speed : speeds)
        for (uint8_t a : addresses)
            bus.AddModule({.address = static_cast<uint8_t>(a + speed % 2),
                           .model = 610 + n++ % 5,
                           .protocol = static_cast<uint8_t>(modbus ? 1 : 0),
                           .speedCode = static_cast<uint8_t>(speed),
                           .parity = 2});
}

// The least safe wait in ms: the line's own time and the adapter's delay, no margin.
double LeastSafeMs(bool modbus, int32_t speed, milliseconds adapter) {
    const ops::ScanWaitParts p = ops::ScanWaitOf(modbus, static_cast<uint32_t>(speed));
    const auto line = p.request + p.reply + p.silences + p.moduleDelay + adapter;
    return std::chrono::duration<double, std::milli>(line).count();
}

// A USB adapter is not measured here (none is at hand): the wait it gets against its own
// least safe wait, which holds its latency timer.
void ComputeUsb() {
    std::printf("USB adapter with a latency timer, computed (not measured)\n");
    std::printf("  %9s %10s %6s %8s %10s %7s\n", "protocol", "speed", "timer", "wait", "least safe",
                "ratio");
    for (bool modbus : {false, true})
        for (int32_t speed : {9600, 115200})
            for (int timer : {16, 1}) {
                const milliseconds t(timer);
                const milliseconds wait =
                    ops::ChosenScanWait(modbus, static_cast<uint32_t>(speed), milliseconds(0),
                                        ops::UsbAdapterMargin(t));
                const double least = LeastSafeMs(modbus, speed, t);
                std::printf("  %9s %7d Bd %3d ms %5lld ms %7.2f ms %7.3f\n",
                            modbus ? "Modbus" : "QLink-2", speed, timer,
                            static_cast<long long>(wait.count()), least,
                            double(wait.count()) / least);
            }
    std::printf("\n");
}

bool Measure(const Run& run) {
    dxsim::VirtualBus bus;
    bus.PaceLine(true);
    bus.SetReplyDelay(ops::kModuleReplyDelay);
    Populate(bus, run.modbus, run.speeds);
    bus.LinkComPort(kCom);

    ops::ConnectionSpec spec;
    spec.kind = run.modbus ? ikSerialModbus : ikSerial;
    spec.comPort = kCom;
    ops::ScanPlan plan;
    plan.modbus = run.modbus;
    plan.speedPositions = run.speeds;
    plan.parityPositions = {2};

    using Clock = std::chrono::steady_clock;
    std::vector<milliseconds> passTimes, passEnds;
    auto passStart = Clock::now();
    Clock::time_point lastStep, confirmStart;
    milliseconds lastWait{0};
    ops::ScanListener listener;
    listener.step = [&](const ops::ScanProgress& p) {
        if (p.confirming) {
            if (confirmStart == Clock::time_point{}) confirmStart = Clock::now();
            return;
        }
        lastStep = Clock::now();
        lastWait = p.wait;
    };
    listener.passDone = [&](int, int, size_t) {
        const auto now = Clock::now();
        // Up to the end of the last address's wait; the rest waited for late replies.
        const auto proper =
            std::chrono::duration_cast<milliseconds>(lastStep - passStart) + lastWait;
        passTimes.push_back(proper);
        passEnds.push_back(std::chrono::duration_cast<milliseconds>(now - passStart) - proper);
        passStart = now;
    };
    std::atomic<bool> stop{false};
    const ops::ScanResult result = ops::ScanBus(spec, plan, listener, stop);
    if (result.end != ops::ScanEnd::Finished) {
        std::printf("%s: the scan did not finish: %s\n", run.name, result.failure.text.c_str());
        return false;
    }

    std::printf("%s, 256 addresses, %zu module(s) found of %zu\n", run.name, result.found.size(),
                3 * run.speeds.size());
    for (const ops::ScanUnidentified& u : result.unidentified)
        std::printf("  %s\n", ops::UnidentifiedText(u).c_str());
    if (!result.noiseAround.empty())
        std::printf("  %s\n", ops::NoiseText(result.noiseAround).c_str());
    std::printf("  %9s %8s %10s %10s %10s %7s %9s\n", "speed", "wait", "least safe", "line need",
                "took", "ratio", "end wait");
    const ops::WaitMargin margin = ops::MarginOfLine(spec);
    milliseconds need{0};
    bool ok = result.found.size() == 3 * run.speeds.size();
    for (size_t i = 0; i < run.speeds.size() && i < passTimes.size(); ++i) {
        const int32_t speed = SpeedOfPosition(run.speeds[i]);
        const milliseconds wait =
            ops::ChosenScanWait(run.modbus, static_cast<uint32_t>(speed), milliseconds(0), margin);
        const double least = LeastSafeMs(run.modbus, speed, milliseconds(0));
        const double passNeed = least * 256;
        need += std::chrono::duration_cast<milliseconds>(wait * 256);
        const double ratio = double(passTimes[i].count()) / passNeed;
        std::printf("  %6d Bd %5lld ms %7.2f ms %8.2f s %8.2f s %7.3f %7.2f s\n", speed,
                    static_cast<long long>(wait.count()), least, passNeed / 1000.0,
                    passTimes[i].count() / 1000.0, ratio, passEnds[i].count() / 1000.0);
        ok = ok && ratio <= 1.2;
    }
    const double confirm = confirmStart == Clock::time_point{}
                               ? 0.0
                               : std::chrono::duration<double>(Clock::now() - confirmStart).count();
    std::printf("  confirming pass: %zu addresses, %.2f s\n", result.confirmAsked, confirm);
    std::printf("  whole scan: %.1f s (256 x the chosen wait: %.1f s)%s\n\n",
                result.elapsed.count() / 1000.0, need.count() / 1000.0, ok ? "" : "  GOAL MISSED");
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const bool all = argc > 1 && std::strcmp(argv[1], "--all") == 0;
    // The COM link goes into a folder of the benchmark's own, not the user's.
    const auto home = std::filesystem::temp_directory_path() / "dx-scan-bench";
    std::filesystem::create_directories(home);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);

    std::vector<Run> runs = {{"QLink-2, 9600 Bd", false, {k9600}},
                             {"QLink-2, 115200 Bd", false, {k115200}},
                             {"Modbus RTU, 9600 Bd, no parity", true, {k9600}},
                             {"Modbus RTU, 115200 Bd, no parity", true, {k115200}}};
    if (all) {
        runs.push_back({"QLink-2, all 9 speeds", false, {0, 1, 2, 3, 4, 5, 6, 7, 8}});
        runs.push_back({"Modbus RTU, all 9 speeds, no parity", true, {0, 1, 2, 3, 4, 5, 6, 7, 8}});
    }
    ComputeUsb();
    bool ok = true;
    for (const Run& run : runs)
        ok = Measure(run) && ok;
    std::filesystem::remove_all(home);
    return ok ? 0 : 1;
}
