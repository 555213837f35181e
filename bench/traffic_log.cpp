// What the traffic log costs: a transaction unobserved against one recorded (through the
// real LAN driver to the in-process virtual module, taking turns, medians of rounds);
// one Record into a full ring; the memory of a full ring of 100,000 rows; and the
// window's refresh and drawing with that many rows (offscreen).
//
//   traffic_log [count]      (default 2000 transactions per round)
#include <QApplication>
#include <QPixmap>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "DriverApi.h"
#include "InterfaceKind.h"
#include "LineSettings.h"
#include "ModuleTransaction.h"
#include "TrafficLog.h"
#include "TrafficLogWindow.h"
#include "VirtualBus.h"
#include "WireCapture.h"
#include "dx_driver_abi.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 7;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Resident memory of this process in KiB.
long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Mean microseconds of reading the inputs, count times.
double Transactions(uint32_t handle, int count) {
    dx::TWordBuffer response{};
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        dx::TTransaction t{.Address = 1, .Command = 0, .Object = 64};
        dx::ModuleTransaction(dx::ikLanConverter, handle, t, response);
        if (t.Status != 0) std::fprintf(stderr, "  transaction failed: %u\n", t.Status);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

dx::TransactionRecord SampleRecord(int64_t n) {
    dx::TransactionRecord r;
    r.wallMs = n;
    r.kind = dx::ikSerialModbus;
    r.request = {.Address = 5, .Command = 102, .D1 = 63, .D2 = 63};
    r.reply = r.request;
    r.requestWordCount = 12;
    r.rawReplyCount = 12;
    r.statusWord = n % 97 == 0 ? 40 : 0;
    r.startUs = 1'000'000 + n * 100'000;
    r.wire.traced = true;
    r.wire.sentTotal = 14;
    r.wire.receivedTotal = 16;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 2000;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    // 1. A transaction with and without the recorder, taking turns.
    {
        dxsim::VirtualBus bus;
        bus.AddModule({});
        dx::TParamBlock block{};
        dx_lan_set_ip_text(block.data(), "127.0.0.1");
        block[DX_LAN_UDP_PORT] = bus.ServeUdp();
        block[DX_LAN_UDP_TIMEOUT] = 1000;
        block[DX_LAN_IP_VERSION] = 4;
        uint32_t handle = 0;
        if (dx::BindDriver(dx::ikLanConverter, handle, block) != 0) {
            std::fprintf(stderr, "no LAN driver\n");
            return 1;
        }
        dx::TrafficRecorder recorder;
        std::vector<double> plain, recorded, withoutWire;
        Transactions(handle, count / 10); // warm up
        for (int round = 0; round < kRounds; ++round) {
            plain.push_back(Transactions(handle, count));
            recorder.Start();
            recorded.push_back(Transactions(handle, count));
            // The same without the bytes on the wire: the driver asked to stop reporting.
            dx::StopWireTrace(dx::GlobalDriverApi());
            withoutWire.push_back(Transactions(handle, count));
            dx::StartWireTrace(dx::GlobalDriverApi());
            recorder.Stop();
        }
        dx::ReleaseDriver(dx::ikLanConverter, handle);
        const double p = Median(plain), r = Median(recorded), w = Median(withoutWire);
        std::printf("transaction, UDP libRDX1738, medians of %d rounds of %d:\n", kRounds, count);
        std::printf("  unobserved %8.1f us   recorded %8.1f us   difference %+6.1f us (%+.1f %%)\n",
                    p, r, r - p, 100.0 * (r - p) / p);
        std::printf("  recorded without the bytes on the wire %8.1f us: the bytes cost %+6.1f us\n",
                    w, r - w);
    }

    // 2. One Record into a full ring, and the memory the ring takes.
    {
        const long before = ResidentKiB();
        auto recorder = std::make_unique<dx::TrafficRecorder>();
        const int64_t fill = static_cast<int64_t>(recorder->Capacity());
        for (int64_t n = 0; n < fill; ++n)
            recorder->Record(SampleRecord(n));
        const long full = ResidentKiB();
        const int64_t more = 1000000;
        const auto start = Clock::now();
        for (int64_t n = 0; n < more; ++n)
            recorder->Record(SampleRecord(fill + n));
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                          static_cast<double>(more);
        std::printf("recorder: %.0f ns per Record into a full ring; %zu rows take %.1f MiB "
                    "resident (%zu bytes a row); dropped %llu\n",
                    ns, recorder->Capacity(), (full - before) / 1024.0,
                    sizeof(dx::TransactionRecord),
                    static_cast<unsigned long long>(recorder->Stats(0).dropped));
    }

    const long startKiB = ResidentKiB();
    // 3. The window with a full ring: taking in all rows, then a refresh with 100 new
    //    ones (the oldest 100 going), and one drawing of the window.
    {
        dx::TrafficLogWindow w;
        w.show();
        w.Recorder().Stop(); // fed by hand here
        const int64_t fill = static_cast<int64_t>(w.Recorder().Capacity());
        for (int64_t n = 0; n < fill; ++n)
            w.Recorder().Record(SampleRecord(n));
        auto start = Clock::now();
        w.Refresh();
        const double firstMs =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::vector<double> refresh, draw;
        for (int round = 0; round < 20; ++round) {
            for (int64_t n = 0; n < 100; ++n)
                w.Recorder().Record(SampleRecord(fill + round * 100 + n));
            start = Clock::now();
            w.Refresh();
            refresh.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            start = Clock::now();
            const QPixmap picture = w.grab();
            draw.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::printf("window with %d rows: first take-in %.1f ms; then per refresh (100 new rows) "
                    "%.2f ms and per drawing %.2f ms (medians of 20)\n",
                    w.Model().rowCount(), firstMs, Median(refresh), Median(draw));
        // Pause: the snapshot of every row shown, and back.
        const long before = ResidentKiB();
        start = Clock::now();
        w.PauseClick(true);
        const double pauseMs =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const long paused = ResidentKiB();
        start = Clock::now();
        w.PauseClick(false);
        const double resumeMs =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("pause with %d rows: snapshot %.1f ms (%.1f MiB more while paused), "
                    "resume %.1f ms\n",
                    w.Model().rowCount(), pauseMs, (paused - before) / 1024.0, resumeMs);
        // The memory given back: full and shown, after "Vymazat", full again, after closing.
        const long full = ResidentKiB();
        w.ClearClick();
        const long cleared = ResidentKiB();
        for (int64_t n = 0; n < fill; ++n)
            w.Recorder().Record(SampleRecord(n));
        w.Refresh();
        (void)w.grab();
        const long again = ResidentKiB();
        w.close();
        const long closed = ResidentKiB();
        std::printf("resident: at start %.1f MiB; full and shown %.1f MiB; after Vymazat %.1f MiB; "
                    "full again %.1f MiB; after closing %.1f MiB (the rows given back)\n",
                    startKiB / 1024.0, full / 1024.0, cleared / 1024.0, again / 1024.0,
                    closed / 1024.0);
    }
    return 0;
}
