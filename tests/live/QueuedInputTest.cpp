// Input that waits in the queue behind an exchange with a slow or silent module: a click
// on "Cancel" takes effect when the poll running then ends, before another poll starts;
// a second "Zapsat" clicked during a write writes nothing.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <thread>

#include "LiveFixture.h"
#include "OkamDIN.h"
#include "OkamDOUT.h"
#include "QueuedClicks.h"
#include "StatReg.h"

namespace {

using dxtest::LastRelease;
using dxtest::QueueClick;

class QueuedInput : public LiveDialogTest {};

TEST_F(QueuedInput, CancelDuringAPollThatOutlastsItsIntervalClosesBeforeTheNextPoll) {
    const struct {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
        int intervalMs;
    } cases[] = {
        {"OkamDIN", [] { return std::make_unique<dx::TForm11>(); }, 100},
        {"StatReg", [] { return std::make_unique<dx::TForm15>(); }, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = c.make();
        if (auto* d = qobject_cast<dx::TForm11*>(dialog.get())) d->SetData(&data);
        if (auto* d = qobject_cast<dx::TForm15*>(dialog.get())) d->SetData(&data);
        auto* cancel = dialog->findChild<QPushButton*>("Button1");
        int polls = 0;
        fake::SetResponder([&](const std::vector<uint32_t>&) {
            // A module slower than the poll's interval; the user clicks meanwhile.
            if (++polls == 1) QueueClick(cancel);
            std::this_thread::sleep_for(std::chrono::milliseconds(c.intervalMs + 30));
            return fake::Reply{};
        });
        EXPECT_EQ(dialog->exec(), QDialog::Rejected);
        EXPECT_EQ(polls, 1);
    }
}

TEST_F(QueuedInput, ASecondWriteClickQueuedBehindASilentModuleWritesNothing) {
    dx::TForm9 dialog;
    dialog.SetData(&data);
    dialog.show();
    auto* write = dialog.findChild<QPushButton*>("Button1");
    LastRelease given;
    write->installEventFilter(&given);
    int writes = 0;
    fake::SetResponder([&](const std::vector<uint32_t>&) {
        if (++writes == 1) QueueClick(write, given.stamp);
        return Failure(40);
    });
    QTest::mouseClick(write, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(writes, 1);
    QTest::mouseClick(write, Qt::LeftButton);
    EXPECT_EQ(writes, 2) << "a click after the write is a new one";
}

} // namespace
