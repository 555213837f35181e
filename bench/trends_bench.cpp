// What trends and recording cost: the plot's redraw with 1,000 and with 864,000 samples
// (a day at 100 ms) in view, and the store's memory for the day; the sampler at 10
// samples a second in dx61x record (a real process) and in the window, as CPU time per
// second of sampling; and how far the samples are off their interval.
//
//   trends_bench [seconds]      (default 20 s of sampling for each)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "DriverApi.h"
#include "InterfaceKind.h"
#include "Link.h"
#include "SampleCsv.h"
#include "SampleStore.h"
#include "Sampler.h"
#include "TrendPlot.h"
#include "TrendsWindow.h"
#include "VirtualBus.h"

namespace {

using namespace std::chrono;

// Sorts a copy and takes the middle element; for an even count it is the upper of the two middle
// values. With the 15 rounds used here it is index 7 of the sorted 0..14.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// CPU time of the calling thread alone, so in the window section it counts only the user-interface
// thread's work. Nanoseconds are folded into fractional seconds.
double ThreadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A store of n samples at 100 ms with the inputs stepping 0..15 every 300 ms, the
// counters counting and a failure now and then.
void Fill(dx::trends::SampleStore& store, size_t n) {
    dx::ops::Sample s;
    // A fixed calendar day as the first timestamp, so every run fills the store with identical
    // times.
    const auto t0 = system_clock::time_point(sys_days(year{2026} / 12 / 17));
    for (size_t i = 0; i < n; ++i) {
        // The failure is reset for every sample, so only i = 4999, 9999, … carry one.
        s.failure = {};
        if (i % 5000 == 4999) s.failure = {57, "modul neodpovídá"};
        // i / 3 at 100 ms per sample changes the value every third sample, that is every 300 ms; &
        // 15 wraps it through 0..15.
        s.inputs = uint8_t((i / 3) & 15);
        for (unsigned c = 0; c < 4; ++c)
            s.counters[c] = uint32_t(i / (c + 1));
        s.running = 0x5;
        // The status flips between two values every 50,000 samples, so a day-long store has a few
        // long stretches of each.
        s.status = (i / 50000) % 2 ? 0x30 : 0x10;
        // Each sample is stamped in ms since the epoch, 100 ms after the previous one.
        store.AppendAt(
            s,
            duration_cast<milliseconds>((t0 + milliseconds(100 * i)).time_since_epoch()).count());
    }
}

// Median ms of rendering the plot into an image with every sample of the store in view. For the
// default capacity it also prints the store's memory.
double RedrawMs(size_t samples) {
    dx::trends::SampleStore store;
    Fill(store, samples);
    dx::trends::TrendPlot plot(store);
    plot.resize(1200, 700);
    // Following is turned off so the span and end set next are not moved by the plot itself.
    plot.SetFollow(false);
    // The span reaches from the first to the last sample with 1000 ms of slack, and never less
    // than kMinSpanMs. For 1000 samples, last − first = 99,900 ms, giving a span of 100,900 ms
    // unless the minimum is larger. The end is set half a second past the last sample so that
    // sample is inside the view.
    const int64_t first = store[0].timeMs, last = store[store.size() - 1].timeMs;
    plot.SetSpan(std::max<int64_t>(last - first + 1000, dx::trends::TrendPlot::kMinSpanMs));
    plot.SetEnd(last + 500);
    plot.SamplesChanged();
    // An image of the plot's size; render draws the widget into it in each round without any
    // window being shown.
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer t;
        t.start();
        plot.render(&image);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // The memory line is printed only for the day-sized store.
    if (samples == dx::trends::SampleStore::kDefaultCapacity)
        std::printf("  store of %zu samples: %.1f MiB (%zu bytes a sample stored)\n", store.size(),
                    double(store.Bytes()) / 1048576.0, sizeof(dx::trends::StoredSample));
    return Median(ms);
}

// Holds the mean gap in ms, the worst deviation from the interval in percent, the share of gaps
// within 2 % of it, and how many gaps there were.
struct Timing {
    double meanMs = 0, worstOffPct = 0, within2Pct = 0;
    size_t n = 0;
};

// Takes gaps between consecutive timestamps given in microseconds and converts them to ms. Fewer
// than two timestamps give no gaps and an all-zero Timing. Example: interval 100 and a gap of 103
// ms is 3 % off and not counted as within 2 %.
Timing Intervals(const std::vector<int64_t>& timesUs, double intervalMs) {
    Timing t;
    std::vector<double> gaps;
    for (size_t i = 1; i < timesUs.size(); ++i)
        gaps.push_back(double(timesUs[i] - timesUs[i - 1]) / 1000.0);
    if (gaps.empty()) return t;
    double sum = 0;
    size_t within = 0;
    for (const double g : gaps) {
        sum += g;
        const double off = std::fabs(g - intervalMs) / intervalMs * 100;
        t.worstOffPct = std::max(t.worstOffPct, off);
        // The comparison adds 1 when the gap is within 2 % and 0 otherwise.
        within += off <= 2.0;
    }
    t.n = gaps.size();
    t.meanMs = sum / double(gaps.size());
    t.within2Pct = 100.0 * double(within) / double(gaps.size());
    return t;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Seconds of sampling for each of the three sampling sections; 20 when no argument is given.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    QApplication app(argc, argv);

    // 1. The redraw.
    std::printf("redraw of the plot, 1200 x 700, every series shown, medians of 15:\n");
    const double small = RedrawMs(1000), day = RedrawMs(dx::trends::SampleStore::kDefaultCapacity);
    std::printf("  1,000 samples %.2f ms; 864,000 samples %.2f ms (%.2f x)\n", small, day,
                day / small);

    // The virtual module, its inputs pulsing, over UDP.
    dxsim::VirtualBus bus;
    // One module at address 1 served over UDP on the returned port. Its inputs change every 500
    // ms, so the samples see changing values.
    bus.AddModule({.address = 1, .model = 610, .firmware = 300});
    const uint16_t port = bus.ServeUdp();
    bus.PulseInputs(milliseconds(500));

    // 2. dx61x record as a process: its CPU time, and its rows' spacing.
    {
        // mkstemp only reserves a unique name. The file is closed and removed at once, so the
        // child process creates it itself as its output.
        char file[] = "/tmp/trends_bench_XXXXXX";
        const int fd = ::mkstemp(file);
        ::close(fd);
        ::unlink(file);
        const std::string lan = "127.0.0.1:" + std::to_string(port);
        const std::string duration = std::to_string(seconds);
        // The child replaces itself with the command-line program at DX_CLI_PATH, recording every
        // 100 ms for the given seconds. It exits with 127 if exec fails.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(DX_CLI_PATH, "dx61x", "--lan", lan.c_str(), "record", "--interval", "100",
                    "--duration", duration.c_str(), "--output", file, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        // The rows are read back from the CSV; their wall times carry ms only, so the gaps have
        // that resolution.
        std::ifstream in(file);
        const dx::ops::CsvReadResult read = dx::ops::ReadSampleCsv(in);
        ::unlink(file);
        std::vector<int64_t> times;
        for (const auto& s : read.samples)
            times.push_back(duration_cast<microseconds>(s.wall.time_since_epoch()).count());
        const Timing t = Intervals(times, 100);
        std::printf("dx61x record, 100 ms for %d s (exit %d): %zu rows, CPU %.3f s = %.2f %% of a "
                    "core (start-up included)\n",
                    seconds, WEXITSTATUS(status), read.samples.size(), cpu, 100.0 * cpu / seconds);
        std::printf(
            "  gaps between rows: mean %.2f ms, %.1f %% within 2 %% of 100 ms, worst %.1f %% "
            "off (rows carry ms)\n",
            t.meanMs, t.within2Pct, t.worstOffPct);
    }

    // 3. The window sampling at 100 ms, shown offscreen with a day's span.
    {
        // TData is filled by hand as the connected state the window reads. Its driver handle is
        // taken from the link opened just below.
        dx::TData data;
        data.Kind = dx::ikLanConverter;
        data.Address = 1;
        dx::ops::ConnectionSpec spec;
        spec.kind = dx::ikLanConverter;
        spec.address = 1;
        spec.ipAddress = "127.0.0.1";
        spec.udpPort = port;
        dx::ops::Link link;
        if (!dx::ops::OpenLink(spec, link).ok()) {
            std::fprintf(stderr, "cannot open the line\n");
            return 1;
        }
        data.Connected = true;
        data.DriverHandle = link.handle;
        // Two runs, each with a fresh window on the same link: hidden for sampling alone, then
        // shown for sampling and drawing.
        for (const bool shown : {false, true}) {
            dx::trends::TrendsWindow window(&data);
            // The interval spin box is found by its object name and set to 100 ms before sampling
            // starts.
            window.findChild<QSpinBox*>("Interval")->setValue(100);
            if (shown) window.show();
            const double cpu0 = ThreadCpuSeconds();
            QElapsedTimer wall;
            wall.start();
            window.StartSampling();
            // A local event loop runs for the given seconds so the window's timers fire; the
            // single-shot timer quits it.
            QEventLoop loop;
            QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
            loop.exec();
            window.StopSampling();
            const double cpu = ThreadCpuSeconds() - cpu0;
            std::vector<int64_t> times;
            const auto& store = window.Store();
            for (size_t i = 0; i < store.size(); ++i)
                times.push_back(store[i].timeMs * 1000);
            const Timing t = Intervals(times, 100);
            std::printf(
                "window %s, 100 ms for %d s: %zu samples, user-interface thread CPU %.3f s = "
                "%.2f %% of a core (%s)\n",
                shown ? "shown" : "hidden", seconds, store.size(), cpu, 100.0 * cpu / seconds,
                shown ? "sampling and drawing" : "sampling alone");
            std::printf(
                "  gaps between samples: mean %.2f ms, %.1f %% within 2 %% of 100 ms, worst "
                "%.1f %% off\n",
                t.meanMs, t.within2Pct, t.worstOffPct);
        }
        // The link is closed only after both windows have finished using its handle.
        dx::ops::CloseLink(link);
    }

    // 4. The sampler alone on its thread, as dx61x record runs it.
    {
        dx::ops::ConnectionSpec spec;
        spec.kind = dx::ikLanConverter;
        spec.address = 1;
        spec.ipAddress = "127.0.0.1";
        spec.udpPort = port;
        dx::ops::ScopedLink line;
        if (!line.Open(spec).ok()) return 1;
        // Schedule of 100 ms steps starting now. Each loop sleeps until the due time, takes one
        // sample, and reports the time it was taken through Taken, which sets the next due time.
        dx::ops::SampleSchedule schedule(milliseconds(100), steady_clock::now());
        std::vector<int64_t> times;
        const double cpu0 = ThreadCpuSeconds();
        const auto end = steady_clock::now() + std::chrono::seconds(seconds);
        while (schedule.Due() < end) {
            std::this_thread::sleep_until(schedule.Due());
            const dx::ops::Sample s = dx::ops::TakeSample(line.link());
            // The sample's monotonic time in µs, so these gaps are not rounded to ms as the CSV
            // rows are.
            times.push_back(duration_cast<microseconds>(s.monotonic.time_since_epoch()).count());
            schedule.Taken(steady_clock::now());
        }
        const double cpu = ThreadCpuSeconds() - cpu0;
        const Timing t = Intervals(times, 100);
        std::printf(
            "sampler thread, 100 ms for %d s: %zu samples, CPU %.3f s = %.2f %% of a core\n",
            seconds, times.size(), cpu, 100.0 * cpu / seconds);
        std::printf("  gaps (monotonic, us): mean %.3f ms, %.1f %% within 2 %%, worst %.1f %% off; "
                    "skipped %llu\n",
                    t.meanMs, t.within2Pct, t.worstOffPct,
                    static_cast<unsigned long long>(schedule.skipped()));
    }
    return 0;
}
