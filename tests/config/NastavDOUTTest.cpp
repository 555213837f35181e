// The output-settings dialog: its starting display, the validity-period field and its
// check, register 52 both ways, a failing read, and what "Ok" leaves behind.
#include <gtest/gtest.h>

#include "Harness.h"
#include "NastavDOUT.h"

namespace cfgtest {
namespace {

using Dout = Harness<dx::TFormNastavDOUT>;

QLineEdit* Edit1(const Dout& h) {
    return h.Find<QLineEdit>("Edit1");
}
QLabel* Label1(const Dout& h) {
    return h.Find<QLabel>("Label1");
}

// Checks that the period label and field are switched together, and returns the field's state.
bool PeriodEnabled(const Dout& h) {
    EXPECT_EQ(Label1(h)->isEnabled(), Edit1(h)->isEnabled());
    return Edit1(h)->isEnabled();
}

TEST(NastavDOUT, CreatedWithThePeriodOff) {
    // Built directly, with no record and no SetData call, so it shows only the constructor's
    // defaults.
    dx::TFormNastavDOUT d;
    EXPECT_EQ(d.windowTitle(), " Nastavení digitálních výstupů");
    auto* box = d.findChild<QCheckBox*>("CheckBox5");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(box->text(), "Povolit dobu platnosti digitálních výstupů DOUT");
    EXPECT_EQ(d.findChild<QLabel*>("Label1")->text(), "Doba platnosti [1-255s]");
    EXPECT_FALSE(d.findChild<QLabel*>("Label1")->isEnabled());
    EXPECT_FALSE(d.findChild<QLineEdit*>("Edit1")->isEnabled());
    EXPECT_EQ(d.findChild<QLineEdit*>("Edit1")->text(), "120");
}

TEST(NastavDOUT, StartingImageShowsNegationOnlyAndThePeriodOff) {
    Dout h(false);
    h.Open();
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(h.Box(n)->isChecked()) << "negation DOUT" << n - 1;
        // Boxes 1 to 4 negate DOUT0 to DOUT3, and boxes 65 to 68 hold their power-on states; both
        // groups carry the same output labels.
        EXPECT_FALSE(h.Box(64 + n)->isChecked()) << "power-on state DOUT" << n - 1;
        EXPECT_EQ(h.Box(n)->text(), QString("DOUT%1").arg(n - 1));
        EXPECT_EQ(h.Box(64 + n)->text(), QString("DOUT%1").arg(n - 1));
    }
    EXPECT_FALSE(h.Box(5)->isChecked());
    EXPECT_FALSE(PeriodEnabled(h));
    EXPECT_EQ(Edit1(h)->text(), "120");
}

TEST(NastavDOUT, CheckBox5SwitchesThePeriodField) {
    Dout h(false);
    h.Open();
    // Each click toggles CheckBox5, which switches the label and the field together.
    h.Box(5)->click();
    EXPECT_TRUE(PeriodEnabled(h));
    h.Box(5)->click();
    EXPECT_FALSE(PeriodEnabled(h));
}

// The period field with the period on: "Zapsat" writes the number into register 52 or
// sends nothing; "Ok" stores it or nothing, and closes either way.
TEST(NastavDOUT, ValidityPeriodCheck) {
    const struct {
        const char* text;
        int period; // -1: rejected
    } cases[] = {{"1", 1},    {"255", 255}, {"30", 30},   {" 30 ", 30}, {"+30", 30}, {"030", 30},
                 {"0", -1},   {"256", -1},  {"-30", -1},  {"", -1},     {" ", -1},   {"abc", -1},
                 {"3 0", -1}, {"1.5", -1},  {"0x1F", -1}, {"$1F", -1},  {"30s", -1}, {"-0", -1}};
    // Unlike the address check, 0 and -0 fail because the range starts at 1, and a leading zero as
    // in 030 is accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (int button : {1, 3}) {
            Dout h;
            auto& d = h.Open();
            // The period is switched on first; otherwise the field is not checked at all.
            h.Box(5)->setChecked(true);
            Edit1(h)->setText(c.text);
            h.Button(button)->click();
            if (c.period < 0) {
                EXPECT_EQ(d.StatusText(), " Chyba zadané doby platnosti (1-255s)");
                EXPECT_TRUE(h.Sent().empty());
                // A rejected period changes neither the working copy nor the record.
                EXPECT_EQ(d.WorkingCopy(), dx::TModuleConfig{});
                EXPECT_EQ(h.data.Config, dx::TModuleConfig{});
            } else if (button == 1) {
                // Each of the nine registers takes two requests, and register 52 comes last, so
                // its write is frame 16.
                ASSERT_EQ(h.Sent().size(), 18u);
                EXPECT_EQ(h.Sent()[16], WriteFrame(kAddress, 52, c.period));
                EXPECT_EQ(d.StatusText(), " Konfigurace zapsána.");
            } else {
                // Ok with the period on stores the flag as 1 together with the number.
                EXPECT_EQ(h.data.Config.ValidityEnabled, 1);
                EXPECT_EQ(h.data.Config.ValidityPeriod, c.period);
            }
            if (button == 3) {
                EXPECT_FALSE(d.isVisible()) << "Ok closes";
            }
        }
    }
}

TEST(NastavDOUT, PeriodOffIgnoresTheFieldAndWritesZero) {
    Dout h;
    h.data.Config.ValidityPeriod = 77;
    auto& d = h.Open();
    // With the period off, the invalid text is not checked and the write still goes through.
    Edit1(h)->setText("abc");
    h.Button(1)->click();
    ASSERT_EQ(h.Sent().size(), 18u);
    EXPECT_EQ(h.Sent()[16], WriteFrame(kAddress, 52, 0));
    // The copy keeps its earlier period 77; only the enabled flag goes to 0.
    EXPECT_EQ(d.WorkingCopy().ValidityPeriod, 77);
    EXPECT_EQ(d.WorkingCopy().ValidityEnabled, 0);
}

// Register 52 read as 0 switches the period off and keeps the field's text; any other
// value switches it on and shows it.
TEST(NastavDOUT, RegisterFiftyTwoSwitchesThePeriod) {
    const struct {
        uint8_t value;
        bool on;
        const char* field;
        int period;
    } cases[] = {
        {0, false, "45", 45}, {30, true, "30", 30}, {255, true, "255", 255}, {1, true, "1", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.value));
        Dout h;
        h.data.Config.ValidityEnabled = 1;
        h.data.Config.ValidityPeriod = 45;
        // Only register 52 is set, so the other eight read as 0.
        h.module->registers = {{52, c.value}};
        auto& d = h.Open();
        h.Button(2)->click();
        EXPECT_EQ(h.Box(5)->isChecked(), c.on);
        EXPECT_EQ(PeriodEnabled(h), c.on);
        // Reading 0 leaves the field showing the copy's 45, not 0.
        EXPECT_EQ(Edit1(h)->text(), c.field);
        EXPECT_EQ(d.WorkingCopy().ValidityEnabled, c.on ? 1 : 0);
        EXPECT_EQ(d.WorkingCopy().ValidityPeriod, c.period);
    }
}

TEST(NastavDOUT, BoxesBecomeTheFirstRegisterOfEachGroup) {
    Dout h;
    h.Open();
    h.Box(66)->setChecked(true); // power-on state DOUT1
    h.Box(68)->setChecked(true); // power-on state DOUT3
    h.Box(1)->setChecked(false); // negation DOUT0 off
    h.Button(1)->click();
    const auto sent = h.Sent();
    ASSERT_EQ(sent.size(), 18u);
    // Register 32 is written first and holds the power-on boxes: bits 1 and 3 give 10. Register
    // 34, fifth at frame 8, holds the negation boxes: 15 with bit 0 cleared gives 14.
    EXPECT_EQ(sent[0], WriteFrame(kAddress, 32, 10));
    EXPECT_EQ(sent[8], WriteFrame(kAddress, 34, 14));
}

TEST(NastavDOUT, ReadFailingAtTheThirdRegisterKeepsWhatWasRead) {
    Dout h;
    h.module->registers = {{32, 0x03}, {35, 0x44}, {38, 9}};
    h.module->failFrom = 2;
    h.module->failCode = 31;
    fake::SetErrorText(31, "modul neodpovídá");
    auto& d = h.Open();
    QString atFailure;
    // The hook runs before request 2 is answered, so it catches the progress shown while that
    // request is pending: 2 of 9 registers is 22.2 percent, shown as 22.
    h.module->onRequest = [&](size_t i) {
        if (i == 2) atFailure = d.StatusText();
    };
    h.Button(2)->click();
    EXPECT_EQ(atFailure, " Probíhá čtení konfigurace z modulu (22 %)");
    EXPECT_EQ(d.StatusText(), " modul neodpovídá");
    // Registers 32 and 35 were read before the failure, and the other entries keep their default
    // 0.
    EXPECT_EQ(d.WorkingCopy().DoutInitialState, (std::array<uint8_t, 4>{0x03, 0x44, 0, 0}));
    // 0x03 sets bits 0 and 1, which ticks power-on boxes 65 and 66 but not 67.
    EXPECT_TRUE(h.Box(65)->isChecked());
    EXPECT_TRUE(h.Box(66)->isChecked());
    EXPECT_FALSE(h.Box(67)->isChecked());
}

TEST(NastavDOUT, CteniEEGivesTheValueOrTheMessage) {
    Dout h;
    h.module->registers = {{41, 99}};
    auto& d = h.Open();
    uint8_t value = 0;
    QString message;
    EXPECT_TRUE(d.CteniEE(41, value, message));
    EXPECT_EQ(value, 99);
    EXPECT_EQ(h.Sent().back(), ReadFrame(kAddress, 41));
    // The first CteniEE call used request 0, so failing from request 1 hits exactly the second
    // call.
    h.module->failFrom = 1;
    h.module->failCode = 31;
    fake::SetErrorText(31, "modul neodpovídá");
    EXPECT_FALSE(d.CteniEE(41, value, message));
    // The message carries the same leading space as the status line.
    EXPECT_EQ(message, " modul neodpovídá");
}

} // namespace
} // namespace cfgtest
