// Clicks and closing that arrive while a read or write lets pending events through:
// no second sequence starts inside the first, and closing waits for it to end.
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "Harness.h"
#include "NastavAdr.h"
#include "NastavDIN.h"
#include "NastavDOUT.h"
#include "QueuedClicks.h"

namespace cfgtest {
namespace {

using dx::TConfigDialog;
using dxtest::LastRelease;
using dxtest::QueueClick;

struct Case {
    const char* name;
    std::function<std::unique_ptr<TConfigDialog>()> make;
    size_t registers;
};

std::vector<Case> ReentrancyDialogs() {
    return {{"NastavAdr", [] { return std::make_unique<dx::TFormNastavAdr>(); }, 4},
            {"NastavDIN", [] { return std::make_unique<dx::TFormNastavDIN>(); }, 4},
            {"NastavDOUT", [] { return std::make_unique<dx::TFormNastavDOUT>(); }, 9}};
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Reentrancy : public ::testing::TestWithParam<Case> {};

// "Zapsat" and "Přečíst" pressed in the middle of either sequence change nothing.
TEST_P(Reentrancy, ClicksDuringASequenceStartNothing) {
    const Case& c = GetParam();
    for (int running : {1, 2}) {
        for (int clicked : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "running " << running << ", clicked " << clicked);
            Harness<TConfigDialog> h;
            TConfigDialog& d = h.Open(c.make());
            h.module->onRequest = [&](size_t i) {
                if (i == 1) h.Button(clicked)->click();
            };
            h.Button(running)->click();
            EXPECT_EQ(h.Sent().size(), running == 1 ? 2 * c.registers : c.registers);
            EXPECT_EQ(d.StatusText(),
                      running == 1 ? " Konfigurace zapsána." : " Konfigurace přečtena.");
            EXPECT_FALSE(d.Busy());
        }
    }
}

// "Ok" pressed during a read is taken up once the read has shown its values: they are
// stored and the dialog closes.
TEST_P(Reentrancy, OkDuringAReadClosesAfterIt) {
    const Case& c = GetParam();
    Harness<TConfigDialog> h;
    TConfigDialog& d = h.Open(c.make());
    for (uint8_t r = 0; r < 64; ++r)
        h.module->registers[r] = 1;
    h.module->onRequest = [&](size_t i) {
        if (i == 1) {
            h.Button(3)->click();
            EXPECT_TRUE(d.isVisible()) << "still open while the read runs";
        }
    };
    h.Button(2)->click();
    EXPECT_EQ(h.Sent().size(), c.registers);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(h.data.Config, d.WorkingCopy());
    EXPECT_NE(h.data.Config, dx::TModuleConfig{});
}

// "Cancel", the window's close and Escape during a write: the write finishes, then
// the dialog closes without storing.
TEST_P(Reentrancy, ClosingDuringAWriteWaitsForIt) {
    const Case& c = GetParam();
    const std::function<void(TConfigDialog&, Harness<TConfigDialog>&)> closers[] = {
        [](TConfigDialog&, Harness<TConfigDialog>& h) { h.Button(4)->click(); },
        [](TConfigDialog& d, Harness<TConfigDialog>&) { d.close(); },
        [](TConfigDialog& d, Harness<TConfigDialog>&) { d.reject(); },
    };
    for (const auto& closeIt : closers) {
        Harness<TConfigDialog> h;
        TConfigDialog& d = h.Open(c.make());
        h.module->onRequest = [&](size_t i) {
            if (i == 3) closeIt(d, h);
            if (i >= 3) {
                EXPECT_TRUE(d.isVisible()) << "still open while the write runs, request " << i;
            }
        };
        h.Button(1)->click();
        EXPECT_EQ(h.Sent().size(), 2 * c.registers);
        EXPECT_EQ(d.StatusText(), " Konfigurace zapsána.");
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(h.data.Config, dx::TModuleConfig{});
    }
}

// As the main window runs it: exec(), "Přečíst" clicked from the event loop, the window
// closed meanwhile; exec() returns only after the read, and the dialog can be freed.
TEST_P(Reentrancy, ModalRunClosedDuringAReadReturnsAfterIt) {
    const Case& c = GetParam();
    Harness<TConfigDialog> h;
    auto* d = c.make().release();
    d->SetData(&h.data);
    QPointer<TConfigDialog> alive(d);
    h.module->onRequest = [&](size_t i) {
        if (i == 1) {
            d->close();
            d->deleteLater(); // as an owner that frees it at once would
        }
    };
    QTimer::singleShot(0, d, [d] { d->findChild<QPushButton*>("Button2")->click(); });
    const int result = d->exec();
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(h.Sent().size(), c.registers);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// A second "Zapsat" or "Přečíst" given while the module did not answer waits in the
// queue behind the blocked exchange; the sequence then ends (the failure), and that
// click starts nothing, nor does a press given then and let go later. A click given
// after the sequence is a new one.
TEST_P(Reentrancy, AClickQueuedBehindASilentModuleStartsNothing) {
    const Case& c = GetParam();
    for (int button : {1, 2}) {
        for (bool held : {false, true}) {
            SCOPED_TRACE(testing::Message() << "button " << button << (held ? ", held" : ""));
            Harness<TConfigDialog> h;
            TConfigDialog& d = h.Open(c.make());
            LastRelease given;
            h.Button(button)->installEventFilter(&given);
            h.module->failFrom = 0;
            h.module->failCode = 40;
            h.module->onRequest = [&](size_t i) {
                if (i == 0) QueueClick(h.Button(button), given.stamp, !held);
            };
            QTest::mouseClick(h.Button(button), Qt::LeftButton);
            ASSERT_NE(given.stamp, 0u);
            QCoreApplication::processEvents();
            if (held) QTest::mouseRelease(h.Button(button), Qt::LeftButton);
            QCoreApplication::processEvents();
            EXPECT_EQ(h.Sent().size(), 1u);
            EXPECT_FALSE(d.Busy());
            QTest::mouseClick(h.Button(button), Qt::LeftButton);
            EXPECT_EQ(h.Sent().size(), 2u);
        }
    }
}

// "Cancel" given behind the same silent exchange closes the dialog once it has ended.
TEST_P(Reentrancy, CancelQueuedBehindASilentModuleCloses) {
    const Case& c = GetParam();
    Harness<TConfigDialog> h;
    TConfigDialog& d = h.Open(c.make());
    LastRelease given;
    h.Button(1)->installEventFilter(&given);
    h.module->failFrom = 0;
    h.module->failCode = 40;
    h.module->onRequest = [&](size_t i) {
        if (i == 0) QueueClick(h.Button(4), given.stamp);
    };
    QTest::mouseClick(h.Button(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.Sent().size(), 1u);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, Reentrancy, ::testing::ValuesIn(ReentrancyDialogs()),
                         [](const auto& param) { return std::string(param.param.name); });

// A protocol choice during a write leaves the copy being written alone and only
// follows the choice on screen.
TEST(ReentrancyNastavAdr, ProtocolChoiceDuringAWrite) {
    Harness<dx::TFormNastavAdr> h(true, 300);
    auto& d = h.Open();
    auto* protocol = h.Find<QComboBox>("ComboProtocol");
    h.module->onRequest = [&](size_t i) {
        if (i == 1) {
            protocol->setCurrentIndex(1);
            emit protocol->activated(1);
        }
    };
    h.Button(1)->click();
    EXPECT_EQ(h.Sent().size(), 8u);
    EXPECT_EQ(h.module->registers[59], 0) << "the protocol written is the one asked for";
    EXPECT_TRUE(h.Find<QLabel>("LabelParity")->isEnabled());
    EXPECT_EQ(d.WorkingCopy().Protocol, 0);
}

} // namespace
} // namespace cfgtest
