// The trends window offscreen, sampling the virtual module with its inputs pulsing
// through the real LAN driver: what it plots, saves and opens again, and its polling
// beside a live dialog and the scan that run modally.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>

#include "Fixture.h"
#include "Hlavni.h"
#include "SampleCsv.h"
#include "TransactionObserver.h"
#include "TrendPlot.h"
#include "TrendsWindow.h"

namespace dxtest {
namespace {

using dx::trends::TrendsWindow;

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Samples compared as a recording keeps them (times to the millisecond, no monotonic).
void ExpectSameSamples(const dx::trends::SampleStore& a, const dx::trends::SampleStore& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        dx::ops::Sample x = a.At(i), y = b.At(i);
        EXPECT_EQ(x, y) << i;
    }
}

class Trends : public TrafficFixture {};

// A recording with values and failures is plotted; saved as CSV it reads back as it
// was, in the window and by the format's reader; saved as PNG it is the plot.
TEST_F(Trends, PlotsSavesAndOpensARecording) {
    Connect(dx::ikLanConverter);
    bus.PulseInputs(std::chrono::milliseconds(150));
    TrendsWindow window(&data);
    window.findChild<QSpinBox*>("Interval")->setValue(100);
    window.show();
    window.StartSampling();
    ASSERT_TRUE(WaitFor([&] { return window.Store().size() >= 12; }));
    module->SetFault(dxsim::Fault::NoReply);
    ASSERT_TRUE(WaitFor([&] {
        const auto& s = window.Store();
        return !s.empty() && !s[s.size() - 1].ok();
    }));
    module->SetFault(dxsim::Fault::None);
    ASSERT_TRUE(WaitFor([&] {
        const auto& s = window.Store();
        return s[s.size() - 1].ok() && s.size() >= 20;
    }));
    window.StopSampling();
    const auto& store = window.Store();
    std::set<int> inputs;
    size_t failures = 0;
    for (size_t i = 0; i < store.size(); ++i) {
        failures += !store[i].ok();
        if (store[i].ok()) inputs.insert(store[i].inputs);
    }
    EXPECT_GE(failures, 1u);
    EXPECT_GE(inputs.size(), 3u);
    EXPECT_NE(window.Note().indexOf(QString::number(store.size())), -1)
        << window.Note().toStdString();

    // Plotted: the inputs' lanes are drawn in their colour, the failures in red.
    const QImage plot = window.Plot()->grab().toImage();
    int din0 = 0, red = 0;
    for (int y = 0; y < plot.height(); ++y)
        for (int x = 0; x < plot.width(); ++x) {
            const QRgb c = plot.pixel(x, y);
            din0 += c == qRgb(0x1f, 0x77, 0xb4);
            red += c == qRgb(0xd0, 0x20, 0x20);
        }
    EXPECT_GT(din0, 20);
    EXPECT_GT(red, 0);

    // The cursor shows every value at its time.
    window.Plot()->SetCursorTime(store[3].timeMs);
    const QString cursor = window.Plot()->CursorText();
    EXPECT_TRUE(cursor.contains(QString("DIN0  %1").arg(store[3].inputs & 1)))
        << cursor.toStdString();
    EXPECT_TRUE(cursor.contains("CNT3")) << cursor.toStdString();

    QString message;
    const QString csv = QString::fromStdString(dir / "prubeh.csv");
    ASSERT_TRUE(window.SaveCsv(csv, message)) << message.toStdString();
    std::ifstream in(dir / "prubeh.csv");
    const dx::ops::CsvReadResult read = dx::ops::ReadSampleCsv(in);
    ASSERT_TRUE(read.ok()) << read.why;
    EXPECT_EQ(read.samples.size(), store.size());
    TrendsWindow again(nullptr);
    ASSERT_TRUE(again.OpenRecording(csv, message)) << message.toStdString();
    ExpectSameSamples(again.Store(), store);
    EXPECT_FALSE(again.Plot()->follow());

    const QString png = QString::fromStdString(dir / "prubeh.png");
    ASSERT_TRUE(window.SaveImage(png, message)) << message.toStdString();
    const QImage saved(png);
    EXPECT_EQ(saved.size(), window.Plot()->size() * window.Plot()->devicePixelRatio());

    // What is not a recording is refused and leaves the window as it was.
    WriteFile(dir / "jine.csv", "a,b\n1,2\n");
    EXPECT_FALSE(again.OpenRecording(QString::fromStdString(dir / "jine.csv"), message));
    EXPECT_TRUE(message.contains("1")) << message.toStdString();
    ExpectSameSamples(again.Store(), store);
}

// Counts the transactions that failed, wherever they came from.
struct FailureCount {
    std::atomic<int> failed{0}, all{0};
    static void Observe(const dx::TransactionRecord& r, void* self) {
        auto* me = static_cast<FailureCount*>(self);
        ++me->all;
        if (r.statusWord != 0) ++me->failed;
    }
};

// Opened from "Diagnostika", the window polls beside the counters dialog, which runs
// modally to the main window: both get their values, no transaction fails, and the
// window takes a click while the dialog is open.
TEST_F(Trends, PollsBesideALiveDialog) {
    auto main = std::make_unique<dx::TForm1>(
        nullptr, dx::TForm1Setup{.settingsFile = dir / "W_dx610.ini", .createRecord = {}});
    Connect(dx::ikLanConverter, *main->Data());
    bus.PulseInputs(std::chrono::milliseconds(100));
    main->show();
    QAction* open = main->findChild<QAction*>("PrubehHodnot1");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "Průběh hodnot");
    open->trigger();
    TrendsWindow* trends = main->Trends();
    ASSERT_NE(trends, nullptr);
    trends->findChild<QSpinBox*>("Interval")->setValue(100);
    auto* start = trends->findChild<QPushButton*>("ButtonStart");

    FailureCount count;
    dx::SetTransactionObserver(&FailureCount::Observe, &count);
    bool clicked = false;
    uint64_t requestsAtClick = 0;
    size_t samplesAtClick = 0;
    QElapsedTimer running;
    running.start();
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        if (running.elapsed() > 30000) return static_cast<QDialog*>(dialog)->reject();
        if (!clicked) {
            // A click sent to the window passes the platform's check for modal blocking.
            QTest::mouseClick(trends->windowHandle(), Qt::LeftButton, {},
                              start->mapTo(trends, start->rect().center()));
            clicked = true;
            requestsAtClick = module->Requests();
            samplesAtClick = trends->Store().size();
            return;
        }
        if (trends->Store().size() >= samplesAtClick + 15 &&
            module->Requests() > requestsAtClick + 150)
            static_cast<QDialog*>(dialog)->accept();
    });
    watch.start();
    main->findChild<QAction*>("OkamCNT")->trigger(); // runs until the watch ends it
    watch.stop();
    dx::SetTransactionObserver(nullptr, nullptr);

    EXPECT_TRUE(clicked);
    EXPECT_TRUE(trends->Sampling()) << "the click beside the dialog started the sampling";
    EXPECT_GE(trends->Store().size(), samplesAtClick + 15);
    EXPECT_GT(count.all.load(), 150);
    EXPECT_EQ(count.failed.load(), 0);
    for (size_t i = 0; i < trends->Store().size(); ++i)
        EXPECT_TRUE(trends->Store()[i].ok()) << i;
    main->close(); // the trends window goes before the line
}

} // namespace
} // namespace dxtest
