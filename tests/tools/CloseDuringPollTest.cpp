// The traffic log beside the program: opened from "Diagnostika", usable while a live
// dialog runs, and closed or freed while transactions are under way, on the dialog's
// thread mid-poll and on a worker thread (run under AddressSanitizer to see that
// nothing freed is used).
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Fixture.h"
#include "Hlavni.h"
#include "TransactionObserver.h"

namespace dxtest {
namespace {

class TrafficLogClose : public TrafficFixture {};

TEST_F(TrafficLogClose, DiagnostikaStandsBeforeTheHelpAndOpensTheLog) {
    dx::TForm1 main(nullptr,
                    dx::TForm1Setup{.settingsFile = dir / "W_dx610.ini", .createRecord = {}});
    QList<QAction*> top = main.menuBar()->actions();
    top.removeIf([](const QAction* a) { return a->isSeparator(); });
    ASSERT_GE(top.size(), 2);
    EXPECT_EQ(top.back()->text(), "Nápo&věda");
    QAction* diagnostics = top[top.size() - 2];
    ASSERT_NE(diagnostics->menu(), nullptr);
    EXPECT_EQ(diagnostics->text(), "&Diagnostika");
    ASSERT_EQ(diagnostics->menu()->actions().size(), 3);
    EXPECT_EQ(diagnostics->menu()->actions().value(1)->text(), "Průběh hodnot");
    EXPECT_EQ(diagnostics->menu()->actions().value(2)->text(), "Přehled linky");
    QAction* open = diagnostics->menu()->actions().value(0);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "Záznam komunikace");
    EXPECT_EQ(main.TrafficLog(), nullptr);
    open->trigger();
    ASSERT_NE(main.TrafficLog(), nullptr);
    EXPECT_TRUE(main.TrafficLog()->isVisible());
    EXPECT_FALSE(main.TrafficLog()->isModal());
    EXPECT_TRUE(dx::TransactionObserved());
    main.TrafficLog()->close();
    EXPECT_FALSE(dx::TransactionObserved()) << "a closed log records nothing";
    open->trigger();
    EXPECT_TRUE(dx::TransactionObserved());
}

// The log, opened from the menu, stays usable while the counters dialog runs modally,
// and closing it in the middle of a poll stops the recording and nothing else.
TEST_F(TrafficLogClose, ClosedMidPollBesideTheCountersDialog) {
    auto main = std::make_unique<dx::TForm1>(
        nullptr, dx::TForm1Setup{.settingsFile = dir / "W_dx610.ini", .createRecord = {}});
    Connect(dx::ikLanConverter, *main->Data());
    main->show();
    main->findChild<QAction*>("ZaznamKomunikace1")->trigger();
    dx::TrafficLogWindow* log = main->TrafficLog();
    ASSERT_NE(log, nullptr);
    auto* pause = log->findChild<QPushButton*>("ButtonPause");

    bool clickTried = false;
    bool pausedBesideTheDialog = false;
    bool closedMidPoll = false;
    uint64_t requestsAtClose = 0;
    std::pair<uint64_t, uint64_t> rowsAtClose;
    std::pair<uint64_t, uint64_t> rowsBeforeClose;
    // The safety stop is a time, not a count of timer ticks: a zero-interval timer ticks
    // faster or slower with the machine, and a count ran out before the polls did.
    QElapsedTimer running;
    running.start();
    constexpr qint64 kSafetyStopMs = 20000;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || running.elapsed() > kSafetyStopMs) { // the dialog ends anyway
            if (dialog) static_cast<QDialog*>(dialog)->reject();
            return;
        }
        if (!clickTried) {
            // A click on the log's window reaches it although a dialog is modal (sent
            // to the window, it passes the platform's check for modal blocking).
            const QPoint at = pause->mapTo(log, pause->rect().center());
            QTest::mouseClick(log->windowHandle(), Qt::LeftButton, {}, at);
            pausedBesideTheDialog = pause->isChecked();
            if (pausedBesideTheDialog)
                QTest::mouseClick(log->windowHandle(), Qt::LeftButton, {}, at);
            clickTried = true;
            return;
        }
        if (!closedMidPoll) {
            // Between the counter reads of one poll, the dialog lets events through.
            const auto [first, end] = log->Recorder().Range();
            dx::TransactionRecord last;
            if (end == first || !log->Recorder().Row(end - 1, last)) return;
            const uint8_t o = last.request.Object;
            if (o < dx::obj::Counter0 || o > dx::obj::Counter0 + 2) return;
            rowsBeforeClose = log->Recorder().Range();
            log->close();
            closedMidPoll = true;
            requestsAtClose = module->Requests();
            rowsAtClose = log->Recorder().Range();
            return;
        }
        // Two more polls after the close, then the dialog ends.
        if (module->Requests() >= requestsAtClose + 10) static_cast<QDialog*>(dialog)->accept();
    });
    watch.start();
    main->findChild<QAction*>("OkamCNT")->trigger();
    watch.stop();

    EXPECT_TRUE(pausedBesideTheDialog);
    EXPECT_FALSE(pause->isChecked());
    ASSERT_TRUE(closedMidPoll);
    EXPECT_GE(module->Requests(), requestsAtClose + 10) << "the polls went on";
    EXPECT_FALSE(dx::TransactionObserved());
    EXPECT_EQ(log->Recorder().Range(), rowsAtClose) << "nothing recorded once closed";
    EXPECT_EQ(rowsAtClose.first, rowsAtClose.second) << "the rows given back on close";
    EXPECT_GE(rowsBeforeClose.second - rowsBeforeClose.first, 2u) << "the run states and a counter";
    main->close(); // releases the line
}

// Transactions on a worker thread while windows open, close and go on the other.
TEST_F(TrafficLogClose, ClosedOrFreedWhileAWorkerThreadTalks) {
    Connect(dx::ikLanConverter);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> done{0};
    std::thread worker([&] {
        while (!stop) {
            Run(dx::TTransaction{.Command = dx::cmd::ReadObject, .Object = dx::obj::IoLines});
            ++done;
        }
    });
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        auto w = std::make_unique<dx::TrafficLogWindow>();
        w->show();
        // Until the window has seen a transaction of the worker.
        for (int wait = 0; wait < 5000; ++wait) {
            const auto [first, end] = w->Recorder().Range();
            if (end > first) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        w->Refresh();
        EXPECT_GT(w->Model().rowCount(), 0);
        if (i % 2 == 0) w->close(); // else freed while still open
        w.reset();
    }
    stop = true;
    worker.join();
    EXPECT_FALSE(dx::TransactionObserved());
    EXPECT_GT(done.load(), 12u);
}

} // namespace
} // namespace dxtest
