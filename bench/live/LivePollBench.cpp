// How well the live dialogs keep their poll interval, and what they cost in CPU, each
// open for a while against the virtual module (offscreen).
//
//   live_poll_bench [--seconds N] [--line udp|com] [--log]
//
// udp: the LAN converter's driver, QLink-2 in UDP datagrams on 127.0.0.1.
// com: the serial driver, QLink-2 at 115200 Bd on a pseudo-terminal that COM7 stands for.
// The virtual module runs in this process; its inputs toggle every 20 ms so that inputs
// change and counters count while the dialogs poll. --log keeps the traffic log window
// open beside the dialogs, recording every transaction and refreshing as it does for
// the user.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ModuleLink.h"
#include "OkamCNT.h"
#include "OkamDIN.h"
#include "PollMeter.h"
#include "Pripojeni.h"
#include "StatReg.h"
#include "StatusPanels.h"
#include "TrafficLogWindow.h"
#include "VirtualBus.h"

namespace {

constexpr unsigned kCom = 7;
constexpr int kSpeed115200 = 8; // position in the speed table

struct Options {
    int seconds = 10;
    bool com = false;
    bool log = false;
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            o.seconds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--line" && i + 1 < argc)
            o.com = std::string(argv[++i]) == "com";
        else if (arg == "--log")
            o.log = true;
        else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--line udp|com] [--log]\n", argv[0]);
            std::exit(2);
        }
    }
    return o;
}

// Opens the connection to the module at address 5 as the user does.
bool Connect(dx::TData& data, dxsim::VirtualBus& bus, bool com) {
    dx::TFormPripojeni form;
    form.SetData(&data);
    form.show();
    form.ComboInterface->setCurrentIndex(com ? dx::ikSerial : dx::ikLanConverter);
    if (com) {
        bus.LinkComPort(kCom);
        form.EditParam1->setText(QString::number(kCom));
    } else {
        form.EditParam1->setText("127.0.0.1");
        form.EditParam2->setText(QString::number(bus.ServeUdp()));
        form.EditParam3->setText("1000");
    }
    form.EditAddress->setText("5");
    form.ComboSpeed->setCurrentIndex(com ? kSpeed115200 : 4);
    form.ButtonInitClick();
    if (!dx::ConnectionOpen(&data))
        std::fprintf(stderr, "no connection: %s\n", form.PanelStatus->text().toStdString().c_str());
    return dx::ConnectionOpen(&data);
}

// Runs the dialog modally for the given time and measures its polls.
void Measure(const char* name, QDialog& dialog, int intervalMs, bool restartedByPoll, int seconds) {
    auto* timer = dialog.findChild<QTimer*>("Timer1");
    dxbench::PollMeter meter(timer, restartedByPoll);
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &dialog, [&dialog] { dialog.accept(); });
    meter.Start();
    dialog.exec();
    const dxbench::PollFigures f = meter.Stop();
    const double off = 100.0 * (f.meanIntervalMs - intervalMs) / intervalMs;
    const double ideal = 1000.0 / (intervalMs + (restartedByPoll ? f.meanPollMs : 0.0));
    const QString panel = dialog.findChild<dx::TStatusBar*>("StatusBar1")->PanelText(0);
    std::printf("%-16s %5d ms %6.1f s %6d %8.2f %8.2f %9.2f %8.2f %+7.2f %% %8.2f %7.2f %% %7.2f "
                "%%  \"%s\"\n",
                name, intervalMs, f.seconds, f.polls, f.pollsPerSecond, ideal, f.meanPollMs,
                f.meanIntervalMs, off, f.worstIntervalMs, f.threadCpuPercent, f.processCpuPercent,
                panel.toStdString().c_str());
}

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A private ports folder for the COM link, removed at the end.
    char folder[] = "/tmp/live_poll_bench.XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    QApplication app(argc, argv);

    int result = 0;
    {
        dxsim::VirtualBus bus;
        bus.AddModule({.address = 5,
                       .model = 612,
                       .firmware = 300,
                       .speedCode = uint8_t(options.com ? kSpeed115200 : 4)});
        dx::TData data;
        if (Connect(data, bus, options.com)) {
            bus.PulseInputs(std::chrono::milliseconds(20));
            std::unique_ptr<dx::TrafficLogWindow> log;
            if (options.log) {
                log = std::make_unique<dx::TrafficLogWindow>();
                log->show();
                // Drawn once before the measuring, as it is before a dialog can be opened.
                QCoreApplication::processEvents();
            }
            std::printf("line: %s, %d s per dialog, traffic log %s\n",
                        options.com ? "COM7 (pty), QLink-2, 115200 Bd" : "UDP 127.0.0.1, QLink-2",
                        options.seconds, options.log ? "open" : "closed");
            std::printf("%-16s %8s %8s %6s %8s %8s %9s %8s %9s %8s %9s %9s  %s\n", "dialog",
                        "interval", "time", "polls", "polls/s", "ideal/s", "poll ms", "gap ms",
                        "gap off", "worst", "CPU thr", "CPU proc", "status panel");
            {
                dx::TForm11 inputs;
                inputs.SetData(&data);
                Measure("TForm11 inputs", inputs, 100, false, options.seconds);
            }
            {
                dx::TFormOkamCNT counters;
                counters.SetData(&data);
                for (const char* b : {"Button1", "Button2", "Button8", "Button9"})
                    counters.findChild<QPushButton*>(b)->click(); // start all four
                Measure("TFormOkamCNT", counters, 100, true, options.seconds);
            }
            {
                dx::TForm15 status;
                status.SetData(&data);
                Measure("TForm15 status", status, 500, false, options.seconds);
            }
            if (log) {
                log->Refresh();
                std::printf("traffic log: %d rows; %s\n", log->Model().rowCount(),
                            log->findChild<QLabel*>("LabelStats")->text().toStdString().c_str());
            }
            uint32_t handle = data.DriverHandle;
            dx::ReleaseDriver(data.Kind, handle);
        } else {
            result = 1;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return result;
}
