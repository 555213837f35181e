// The status register dialog against the scripted driver.
#include <QGridLayout>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "LiveFixture.h"
#include "StatReg.h"

namespace {

// Each test gets a new dialog bound to the fixture's data and already shown. Error code 7 is given
// its text before the dialog exists, so any Failure(7) reply can put " Modul neodpovídá" on the
// panel.
class StatusRegister : public LiveDialogTest {
  protected:
    std::unique_ptr<dx::TForm15> dlg;

    void SetUp() override {
        LiveDialogTest::SetUp();
        fake::SetErrorText(7, "Modul neodpovídá");
        dlg = std::make_unique<dx::TForm15>();
        dlg->SetData(&data);
        dlg->show();
    }
    void TearDown() override {
        // The dialog and its timer are destroyed before the base fixture's teardown, so the dialog
        // never outlives anything that teardown removes.
        dlg.reset();
        LiveDialogTest::TearDown();
    }
    // The register as the 32 value labels show it, bit 0 in bit 0.
    uint64_t Shown() const {
        // Built in 64 bits so that bit 31 can be shifted in without overflow. For example, with
        // only LabelBit15 and LabelBit16 showing "1" the result is 0x18000; any label other than
        // "0" or "1" fails the test, with its bit number.
        uint64_t bits = 0;
        for (int b = 0; b < 32; ++b) {
            const QString t = Text(*dlg, QString("LabelBit%1").arg(b));
            EXPECT_TRUE(t == "0" || t == "1") << b;
            if (t == "1") bits |= uint64_t{1} << b;
        }
        return bits;
    }
    // Calls the slot directly through the member pointer and returns only the frames sent during
    // that call, by counting the frames sent before it.
    Frames Act(void (dx::TForm15::*handler)()) {
        const size_t before = fake::SentFrames().size();
        (dlg.get()->*handler)();
        return SentSince(before);
    }
};

TEST_F(StatusRegister, FourColumnsOfEightBitsWithTheirNames) {
    EXPECT_EQ(dlg->windowTitle(), QString(" Status registr"));
    const char* names[8] = {"---", "FN", "PRF", "---", "PWR", "RST", "ERR24", "---"};
    auto* grid = dlg->findChild<QGridLayout*>();
    ASSERT_NE(grid, nullptr);
    for (int b = 0; b < 32; ++b) {
        SCOPED_TRACE(b);
        auto* name = Child<QLabel>(*dlg, QString("LabelName%1").arg(b));
        auto* value = Child<QLabel>(*dlg, QString("LabelBit%1").arg(b));
        EXPECT_EQ(name->text(), QString(b < 8 ? names[b] : "---"));
        EXPECT_EQ(value->text(), QString("0"));
        int nameRow, nameColumn, valueRow, valueColumn, span;
        // The same variable takes both spans, because only the row and column are checked.
        grid->getItemPosition(grid->indexOf(name), &nameRow, &nameColumn, &span, &span);
        grid->getItemPosition(grid->indexOf(value), &valueRow, &valueColumn, &span, &span);
        EXPECT_EQ(nameRow, b % 8) << "top to bottom in rising bit order";
        EXPECT_EQ(valueRow, nameRow);
        // For example, bit 17 sits in row 1 and column 4, and its value label is in column 5.
        EXPECT_EQ(nameColumn, 2 * (b / 8)) << "columns left to right: D1, D2, D3, D4";
        EXPECT_EQ(valueColumn, nameColumn + 1);
    }
    const auto* timer = Child<QTimer>(*dlg, "Timer1");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 500);
}

// The cases run in order on one dialog, and each pushes a single scripted reply for one timer
// tick. The Failure(7) case expects the bits from the case before it (bits 0, 15, 16 and 31) to
// stay on screen while only the panel shows the error; the next good reply restores the OK text.
TEST_F(StatusRegister, EachPollShowsTheRegisterBitByBit) {
    struct Case {
        fake::Reply reply;
        uint64_t shown;
        QString panel;
    };
    const Case cases[] = {
        {Data(0x02), 1u << 1, kOkText},                           // FN
        {Data(0x70), (1u << 4) | (1u << 5) | (1u << 6), kOkText}, // PWR, RST, ERR24
        {Data(0, 0, 0, 0x80), 1ull << 31, kOkText},               // bottom of the fourth column
        {Data(0x01, 0x80, 0x01, 0x80), (1u << 0) | (1u << 15) | (1u << 16) | (1ull << 31), kOkText},
        {Failure(7), (1u << 0) | (1u << 15) | (1u << 16) | (1ull << 31), " Modul neodpovídá"},
        {Data(0xFF, 0xFF, 0xFF, 0xFF), 0xFFFFFFFFull, kOkText},
    };
    for (const auto& c : cases) {
        fake::PushReply(c.reply);
        // Each tick sends exactly one request, Req(100, 0), whatever the reply turns out to be.
        EXPECT_EQ(Act(&dx::TForm15::Timer1Timer), (Frames{Req(100, 0)}));
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(Panel(*dlg), c.panel);
        EXPECT_TRUE(Child<QTimer>(*dlg, "Timer1")->isActive());
    }
}

TEST_F(StatusRegister, VynulovatClearsAtOnceAndShowsOnlyAFailure) {
    auto* clear = Child<QPushButton>(*dlg, "Button2");
    EXPECT_EQ(clear->text(), QString("Vynulovat"));
    fake::PushReply(Data(0x70));
    // A first poll puts 0x70 on screen, so the test can tell whether the clear changes the labels.
    Act(&dx::TForm15::Timer1Timer);

    fake::PushReply(Data(0));
    const size_t before = fake::SentFrames().size();
    clear->click();
    EXPECT_EQ(SentSince(before), (Frames{Req(101, 0)}));
    EXPECT_EQ(Panel(*dlg), kOkText) << "a clear that succeeded leaves the panel as it was";
    EXPECT_EQ(Shown(), 0x70u) << "the bits change with the next poll only";

    fake::PushReply(Failure(7));
    EXPECT_EQ(Act(&dx::TForm15::Button2Click), (Frames{Req(101, 0)}));
    EXPECT_EQ(Panel(*dlg), QString(" Modul neodpovídá"));

    fake::PushReply(Data(0));
    // Only the following poll shows the cleared register, and a good reply also replaces the
    // failure text with the OK text.
    Act(&dx::TForm15::Timer1Timer);
    EXPECT_EQ(Shown(), 0u);
    EXPECT_EQ(Panel(*dlg), kOkText);
}

} // namespace
