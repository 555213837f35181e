// Closing the counters dialog while its poll lets events through: the close waits for
// the end of the poll, the modal loop returns only then, and nothing freed is used
// (run under AddressSanitizer to see the last part).
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "CounterModule.h"
#include "LiveFixture.h"
#include "OkamCNT.h"

namespace {

using dx::TFormOkamCNT;

class CloseDuringPoll : public LiveDialogTest {};

TEST_F(CloseDuringPoll, TakesEffectWhenThePollHasEnded) {
    struct Case {
        const char* what;
        std::function<void(TFormOkamCNT&)> close;
        bool deleteOnClose; // the owner lets the dialog free itself
    };
    const Case cases[] = {
        {"Cancel", [](TFormOkamCNT& d) { d.findChild<QPushButton*>("Button5")->click(); }, false},
        {"Escape", [](TFormOkamCNT& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
        {"window closed", [](TFormOkamCNT& d) { d.close(); }, false},
        {"reject()", [](TFormOkamCNT& d) { d.reject(); }, false},
        {"accept()", [](TFormOkamCNT& d) { d.accept(); }, false},
        {"Cancel, freed on close",
         [](TFormOkamCNT& d) { d.findChild<QPushButton*>("Button5")->click(); }, true},
        {"window closed, freed on close", [](TFormOkamCNT& d) { d.close(); }, true},
        {"reject(), freed later on finished",
         [](TFormOkamCNT& d) {
             QObject::connect(&d, &QDialog::finished, &d, &QObject::deleteLater);
             d.reject();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::Reset();
        CounterModule module;
        auto* dlg = new TFormOkamCNT;
        QPointer<TFormOkamCNT> alive(dlg);
        dlg->SetData(&data);
        if (c.deleteOnClose) dlg->setAttribute(Qt::WA_DeleteOnClose);

        // While the module answers the read of CNT1, the user closes the dialog; the
        // close is handled before the read of CNT2.
        int closeAskedAt = -1;
        bool safetyClose = false;
        fake::SetResponder([&](const Frame& f) {
            if (closeAskedAt < 0 && f[2] == 81) {
                closeAskedAt = static_cast<int>(fake::SentFrames().size());
                QTimer::singleShot(0, dlg, [&] { c.close(*dlg); });
            }
            return module(f);
        });
        // Should the close never take effect, end the modal loop and say so.
        QTimer::singleShot(5000, dlg, [&] {
            safetyClose = true;
            dlg->QDialog::done(QDialog::Rejected);
        });

        dlg->exec();
        EXPECT_FALSE(safetyClose);
        ASSERT_GT(closeAskedAt, 0);
        const Frames sent = fake::SentFrames();
        const Frames afterClose(sent.begin() + closeAskedAt, sent.end());
        EXPECT_EQ(afterClose, (Frames{Req(0, 82), Req(0, 83)}))
            << "the poll ran to its end, and no poll after it";
        if (c.deleteOnClose) {
            EXPECT_TRUE(alive.isNull()) << "freed itself when the close took effect";
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!c.deleteOnClose && alive) {
            EXPECT_FALSE(dlg->isVisible());
            // Shown again, it polls and stays open: the close was taken once.
            dlg->show();
            dlg->Timer1Timer();
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_TRUE(dlg->findChild<QTimer*>("Timer1")->isActive());
            dlg->hide();
            delete dlg;
        }
        EXPECT_TRUE(alive.isNull());
    }
}

TEST_F(CloseDuringPoll, ADialogFreedOutrightDuringThePollIsNotTouchedAgain) {
    CounterModule module;
    auto* dlg = new TFormOkamCNT;
    QPointer<TFormOkamCNT> alive(dlg);
    dlg->SetData(&data);
    dlg->show();
    bool deleted = false;
    fake::SetResponder([&](const Frame& f) {
        if (!deleted && f[2] == 80) {
            deleted = true;
            QTimer::singleShot(0, [dlg] { delete dlg; });
        }
        return module(f);
    });
    dlg->Timer1Timer();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(fake::SentFrames(), (Frames{Req(0, 112), Req(0, 80)}))
        << "the poll stopped where the dialog went";
}

} // namespace
