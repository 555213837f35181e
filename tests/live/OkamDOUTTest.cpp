// The output write against the scripted driver.
#include <QCheckBox>
#include <QPushButton>
#include <memory>

#include "LiveFixture.h"
#include "OkamDOUT.h"

namespace {

// Opens the output dialog bound to the fixture's record before each test.
class Outputs : public LiveDialogTest {
  protected:
    std::unique_ptr<dx::TForm9> dlg;

    void SetUp() override {
        LiveDialogTest::SetUp();
        Open();
    }
    void TearDown() override {
        dlg.reset();
        LiveDialogTest::TearDown();
    }
    // Also used to open a new dialog after Cancel has hidden the old one.
    void Open() {
        dlg = std::make_unique<dx::TForm9>();
        dlg->SetData(&data);
        dlg->show();
    }
    QCheckBox* Box(int n) const { return Child<QCheckBox>(*dlg, QString("CheckBoxDout%1").arg(n)); }
    // Packs the boxes into bit n for DOUT n; ticking boxes 1 and 3, for example, gives 0x0A.
    uint8_t Ticked() const {
        uint8_t bits = 0;
        for (int n = 0; n < 4; ++n)
            bits |= Box(n)->isChecked() ? 1 << n : 0;
        return bits;
    }
};

TEST_F(Outputs, OpensUntickedAndSendsNothing) {
    EXPECT_EQ(dlg->windowTitle(), QString(" Zápis na digitální výstupy"));
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(Box(n)->text(), QString("DOUT%1").arg(n));
    EXPECT_EQ(Ticked(), 0);
    EXPECT_EQ(Child<QPushButton>(*dlg, "Button1")->text(), QString("Zapsat"));
    EXPECT_EQ(Child<QPushButton>(*dlg, "Button2")->text(), QString("Cancel"));
    EXPECT_EQ(Panel(*dlg), QString());

    // Box 2 is ticked and then Cancel is pressed; the dialog is hidden and nothing is sent.
    Box(2)->setChecked(true);
    Child<QPushButton>(*dlg, "Button2")->click();
    EXPECT_FALSE(dlg->isVisible());
    Open();
    EXPECT_EQ(Ticked(), 0) << "reopened: all unticked whatever the module outputs";
    EXPECT_TRUE(fake::SentFrames().empty());
}

TEST_F(Outputs, ZapsatWritesAllFourTogether) {
    fake::SetErrorText(7, "Modul neodpovídá");
    struct Case {
        uint8_t ticked;
        fake::Reply reply;
        QString panel;
    };
    // Each click sends one write of object 64 with the ticked bits in D1. A reply with status 0
    // shows " Data zapsána", whatever its data bytes; status 7 shows the text registered above.
    const Case cases[] = {
        {0x00, Data(0), " Data zapsána"},
        {0x0A, Data(0x55, 1, 2, 3), " Data zapsána"}, // the reply bytes are not used
        {0x0F, Data(0), " Data zapsána"},
        {0x05, Failure(7), " Modul neodpovídá"},
    };
    for (const auto& c : cases) {
        for (int n = 0; n < 4; ++n)
            Box(n)->setChecked((c.ticked >> n) & 1);
        fake::PushReply(c.reply);
        const size_t before = fake::SentFrames().size();
        Child<QPushButton>(*dlg, "Button1")->click();
        EXPECT_EQ(SentSince(before), (Frames{Req(1, 64, c.ticked)}));
        EXPECT_EQ(Panel(*dlg), c.panel);
        EXPECT_EQ(Ticked(), c.ticked) << "the boxes stay as they were";
    }
}

} // namespace
