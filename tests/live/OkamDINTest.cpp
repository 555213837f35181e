// The input monitor against the scripted driver.
#include <QTimer>
#include <memory>

#include "LiveFixture.h"
#include "OkamDIN.h"

namespace {

// Opens the input dialog bound to the fixture's record before each test.
class Inputs : public LiveDialogTest {
  protected:
    std::unique_ptr<dx::TForm11> dlg;

    void SetUp() override {
        LiveDialogTest::SetUp();
        dlg = std::make_unique<dx::TForm11>();
        dlg->SetData(&data);
        dlg->show();
    }
    void TearDown() override {
        // The dialog goes before the base TearDown releases the driver.
        dlg.reset();
        LiveDialogTest::TearDown();
    }
    QString Values() const {
        QStringList v;
        for (int n = 0; n < 4; ++n)
            v << Text(*dlg, QString("LabelValue%1").arg(n));
        return v.join(' ');
    }
    // Counts the frames before the poll, so only this poll's frames are returned.
    Frames Poll() {
        const size_t before = fake::SentFrames().size();
        dlg->Timer1Timer();
        return SentSince(before);
    }
};

TEST_F(Inputs, OpensWithZerosAndATimerOf100ms) {
    EXPECT_EQ(dlg->windowTitle(), QString(" Okamžité hodnoty digitálních vstupů"));
    EXPECT_EQ(Values(), QString("0 0 0 0"));
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(Text(*dlg, QString("LabelName%1").arg(n)), QString("DIN%1").arg(n));
    EXPECT_EQ(Panel(*dlg), QString());
    const auto* timer = Child<QTimer>(*dlg, "Timer1");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 100);
}

// Each poll sends one read of object 64; inputs DIN0 to DIN3 are bits 0 to 3 of D1, so 0x0A shows
// "0 1 0 1".
TEST_F(Inputs, EachPollShowsBits0To3OfD1AndTheDriverText) {
    // A failure with status 9 shows this text, with a leading space, in the panel.
    fake::SetErrorText(9, "Chyba CRC");
    struct Case {
        fake::Reply reply;
        const char* values;
        QString panel;
    };
    const Case cases[] = {
        {Data(0x0A), "0 1 0 1", kOkText},
        {Data(0xF0, 0xFF, 0xFF, 0xFF), "0 0 0 0", kOkText}, // bits 4 to 7 and D2..D4 unused
        {Data(0x0F), "1 1 1 1", kOkText},
        {Failure(9), "1 1 1 1", " Chyba CRC"}, // a failure keeps the last good values
        {Failure(9), "1 1 1 1", " Chyba CRC"}, // and polling goes on
        {Data(0x01), "1 0 0 0", kOkText},      // the next good read replaces both
    };
    for (const auto& c : cases) {
        // One reply per poll, taken in order.
        fake::PushReply(c.reply);
        EXPECT_EQ(Poll(), (Frames{Req(0, 64)}));
        EXPECT_EQ(Values(), QString(c.values));
        EXPECT_EQ(Panel(*dlg), c.panel);
        EXPECT_TRUE(Child<QTimer>(*dlg, "Timer1")->isActive()) << "the poll never stops the timer";
    }
}

// A new address in the record is not used until the dialog is shown again, so the first poll still
// goes to address 5.
TEST_F(Inputs, TheAddressIsTakenWhenShown) {
    data.Address = 9;
    EXPECT_EQ(Poll().at(0).at(0), kAddress);
    dlg->hide();
    dlg->show();
    EXPECT_EQ(Poll().at(0).at(0), 9u);
}

} // namespace
