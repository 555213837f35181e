// Every live dialog without an open connection, or without a record: only a message,
// nothing sent, the timers left running.
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "LiveFixture.h"
#include "OkamCNT.h"
#include "OkamDIN.h"
#include "OkamDOUT.h"
#include "StatReg.h"

namespace {

// Adds no members; the fixture's record is already bound to an open fake connection at address 5,
// and each variant below takes a copy of it.
class NotConnected : public LiveDialogTest {};

// The panel text expected when a record is given but is not connected or has no driver handle,
// with the leading space the dialogs' panel texts carry.
const QString kMessage = QStringLiteral(" Připojení k modulu není inicializováno.");

// One live dialog, a way to open it with or without a record, and the action that would normally
// send a frame.
struct DialogCase {
    const char* what;
    std::function<std::unique_ptr<QDialog>(dx::TData*)> open;
    std::function<void(QDialog&)> act;
};

// A null record means SetData is never called, so the "no record" variant checks a dialog that was
// never given any record.
template <class T> std::unique_ptr<QDialog> Make(dx::TData* record) {
    auto dlg = std::make_unique<T>();
    if (record) dlg->SetData(record);
    dlg->show();
    return dlg;
}

// TForm15 appears twice, once for its timed poll and once for its Button2 click.
const DialogCase kDialogs[] = {
    {"counters poll", Make<dx::TFormOkamCNT>,
     [](QDialog& d) { static_cast<dx::TFormOkamCNT&>(d).Timer1Timer(); }},
    {"input poll", Make<dx::TForm11>,
     [](QDialog& d) { static_cast<dx::TForm11&>(d).Timer1Timer(); }},
    {"output write", Make<dx::TForm9>,
     [](QDialog& d) { d.findChild<QPushButton*>("Button1")->click(); }},
    {"status poll", Make<dx::TForm15>,
     [](QDialog& d) { static_cast<dx::TForm15&>(d).Timer1Timer(); }},
    {"status clear", Make<dx::TForm15>,
     [](QDialog& d) { d.findChild<QPushButton*>("Button2")->click(); }},
};

TEST_F(NotConnected, OnlyTheMessageAndNothingSent) {
    struct Variant {
        const char* what;
        bool record, connected, handle;
        QString panel;
    };
    // Without a record the panel is expected to stay empty; only a record that is not connected,
    // or has a zero handle, shows kMessage.
    const Variant variants[] = {
        {"no record", false, true, true, QString()},
        {"not connected", true, false, true, kMessage},
        {"no driver handle", true, true, false, kMessage},
    };
    for (const auto& d : kDialogs) {
        for (const auto& v : variants) {
            SCOPED_TRACE(std::string(d.what) + ", " + v.what);
            // A copy, so the fixture's own record keeps its handle for the release in TearDown.
            dx::TData record = data;
            record.Connected = v.connected;
            if (!v.handle) record.DriverHandle = 0;
            auto dlg = d.open(v.record ? &record : nullptr);
            d.act(*dlg);
            // Acting twice checks that a refused first attempt leaves nothing behind that sends on
            // the second.
            d.act(*dlg);
            EXPECT_EQ(Panel(*dlg), v.panel);
            EXPECT_TRUE(fake::SentFrames().empty());
            // Only the polling dialogs have a Timer1; for the output dialog this check is skipped.
            if (auto* timer = dlg->findChild<QTimer*>("Timer1")) {
                EXPECT_TRUE(timer->isActive());
            }
        }
    }
}

// Presses made while not connected flip their captions at once and are kept, then the first poll
// after connecting carries them out.
TEST_F(NotConnected, CounterPressesStayRecordedUntilAConnectionIsOpen) {
    data.Connected = false;
    dx::TFormOkamCNT dlg;
    dlg.SetData(&data);
    dlg.show();
    dlg.findChild<QPushButton*>("Button1")->click();
    dlg.findChild<QPushButton*>("Button3")->click();
    dlg.Timer1Timer();
    EXPECT_EQ(dlg.findChild<QPushButton*>("Button1")->text(), QString("Stop"));
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(Text(dlg, QString("LabelValue%1").arg(n)), QString("0"));
    EXPECT_TRUE(fake::SentFrames().empty());

    data.Connected = true;
    // Only the run-state read gets a scripted reply; its D1 of 0x01 becomes the states written
    // back, because the Button1 press came before any run states were known.
    fake::PushReply(Data(0x01)); // the module says CNT0 counts
    dlg.Timer1Timer();
    // In order: the run-state read, the start/stop write with the module's own states, the clear
    // of CNT0 (bit 0, from Button3), then the four value reads.
    EXPECT_EQ(fake::SentFrames(), (Frames{Req(0, 112), Req(1, 112, 0x01), Req(1, 113, 0x01),
                                          Req(0, 80), Req(0, 81), Req(0, 82), Req(0, 83)}));
}

} // namespace
