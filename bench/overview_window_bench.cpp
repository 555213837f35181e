// The line overview window's own CPU with 40 rows polling over UDP (the window's thread:
// events, the table's model and painting offscreen; the poll's thread and the virtual
// module are the line's work and are not counted), and how long the window's thread goes
// without handling events while one module is silent (its time-out).
//
//   overview_window_bench [seconds]     (default 20)
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "LineOverviewWindow.h"
#include "OverviewModel.h"
#include "VirtualBus.h"

namespace {

double ThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    dxsim::VirtualBus bus;
    std::vector<uint8_t> addresses;
    for (int i = 1; i <= 40; ++i) {
        auto& m = bus.AddModule({.address = static_cast<uint8_t>(i), .model = 610 + i % 5});
        m.SetInputs(static_cast<uint8_t>(i & 0x0F));
        addresses.push_back(static_cast<uint8_t>(i));
    }
    bus.PulseInputs(std::chrono::milliseconds(100)); // the inputs and counters change
    dx::ops::ConnectionSpec spec;
    spec.kind = dx::ikLanConverter;
    spec.ipAddress = "127.0.0.1";
    spec.udpPort = bus.ServeUdp();
    spec.timeoutMs = 500;
    dx::LineOverviewWindow window(
        {.spec = spec, .settingsFile = {}, .addresses = addresses, .connect = {}});
    window.resize(1200, 900);
    window.show();

    // The window's CPU at each interval, nothing else running in the window's thread;
    // then, with a 10 ms tick, the longest time the thread goes without events while a
    // module is silent.
    const auto run = [&](const char* what, bool tick) {
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = ThreadCpuMs();
        qint64 longestGap = 0, last = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, wall.elapsed() - last);
            last = wall.elapsed();
        });
        if (tick) ticker.start(10);
        QEventLoop loop; // the window's own event loop: nothing spins
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = ThreadCpuMs() - cpu0;
        if (tick)
            std::printf("%s: longest time without events %lld ms\n", what,
                        static_cast<long long>(longestGap));
        else
            std::printf("%s: window thread %.2f %% of a core over %d s\n", what,
                        100.0 * cpu / wall.elapsed(), seconds);
    };
    for (const int interval : {0, 1, 2}) { // 250 ms, 500 ms, 1 s
        window.ComboInterval->setCurrentIndex(interval);
        const std::string what = "interval " + window.ComboInterval->currentText().toStdString() +
                                 ", 40 rows, inputs changing every 100 ms";
        run(what.c_str(), false);
    }
    bus.Find(20)->SetFault(dxsim::Fault::NoReply);
    window.ComboInterval->setCurrentIndex(0);
    run("interval 250 ms, module 20 silent (500 ms time-out)", true);
    return 0;
}
