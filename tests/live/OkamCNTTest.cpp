// The counters dialog against the scripted driver: what each poll sends, in which
// order, and what the dialog shows afterwards.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "CounterModule.h"
#include "LiveFixture.h"
#include "OkamCNT.h"

namespace {

using dx::TFormOkamCNT;

// The panel text for CounterModule::kFailStatus once SetUp has registered it with the fake driver.
const QString kFailText = QStringLiteral(" Modul neodpovídá");

// Every text the status panel was painted with, in order, without repeats.
class PaintLog : public QObject {
  public:
    // Installs itself as the label's event filter, so each Paint event on the label is seen before
    // the label paints.
    explicit PaintLog(QLabel* label) : label_(label) { label->installEventFilter(this); }
    std::vector<QString> texts;

  protected:
    // A text is logged only when it differs from the last one logged, so several repaints of one
    // message count once; returning false lets every paint go ahead.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && (texts.empty() || texts.back() != label_->text()))
            texts.push_back(label_->text());
        return false;
    }

  private:
    QLabel* label_;
};

// The fake driver answers each frame through a CounterModule, whose run states, values and
// one-time failure the tests set directly.
class Counters : public LiveDialogTest {
  protected:
    CounterModule module;

  public: // for the presses of the case tables
    std::unique_ptr<TFormOkamCNT> dlg;

  protected:
    void SetUp() override {
        LiveDialogTest::SetUp();
        fake::SetErrorText(CounterModule::kFailStatus, "Modul neodpovídá");
        // Every sent frame goes to module; some tests replace this responder with one that also
        // records or posts events.
        fake::SetResponder([this](const Frame& f) { return module(f); });
        Open();
    }
    void TearDown() override {
        // The dialog is destroyed before the base TearDown releases the driver handle.
        dlg.reset();
        LiveDialogTest::TearDown();
    }

    // Replaces any earlier dialog, so a case starts with no recorded requests and unknown run
    // states, while the module keeps whatever state the test gave it.
    void Open() {
        dlg = std::make_unique<TFormOkamCNT>();
        dlg->SetData(&data);
        dlg->show();
    }
    // One poll; gives what it sent.
    Frames Poll() {
        const size_t before = fake::SentFrames().size();
        dlg->Timer1Timer();
        return SentSince(before);
    }

  public: // for the presses of the case tables
    void Press(const char* button) { Child<QPushButton>(*dlg, button)->click(); }
    void SetPreset(int n, const char* text) {
        Child<QLineEdit>(*dlg, QString("EditPreset%1").arg(n))->setText(QString::fromUtf8(text));
    }

  protected:
    // The Start/Stop captions of CNT0 to CNT3 in that order; with run states 0x05, for example,
    // bits 0 and 2 give "Stop Start Stop Start".
    QString Captions() const {
        QStringList c;
        for (const char* name : {"Button1", "Button2", "Button8", "Button9"})
            c << Child<QPushButton>(*dlg, name)->text();
        return c.join(' ');
    }
    QString Values() const {
        QStringList v;
        for (int n = 0; n < 4; ++n)
            v << Text(*dlg, QString("LabelValue%1").arg(n));
        return v.join(' ');
    }
    QTimer* Timer() const { return Child<QTimer>(*dlg, "Timer1"); }

    // Command 0 reads objects 80 to 83, the values of CNT0 to CNT3; presets write command 1 to the
    // same objects.
    static Frames Reads() { return {Req(0, 80), Req(0, 81), Req(0, 82), Req(0, 83)}; }
    // Joins two frame lists, writes first and reads after.
    static Frames Then(Frames first, const Frames& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    }
};

TEST_F(Counters, OpensWithZerosStartCaptionsAndARunningTimer) {
    EXPECT_EQ(dlg->windowTitle(), QString(" Okamžité hodnoty čítačů"));
    EXPECT_EQ(Values(), QString("0 0 0 0"));
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(Child<QLineEdit>(*dlg, QString("EditPreset%1").arg(n))->text(), QString("0"));
        EXPECT_EQ(Text(*dlg, QString("LabelName%1").arg(n)), QString("CNT%1").arg(n));
    }
    EXPECT_EQ(Captions(), QString("Start Start Start Start"));
    EXPECT_EQ(Panel(*dlg), QString());
    EXPECT_TRUE(Timer()->isActive());
    EXPECT_EQ(Timer()->interval(), 100);
    EXPECT_TRUE(fake::SentFrames().empty());
}

// 0xFFFFFFFF must show as 4294967295, an unsigned value.
TEST_F(Counters, FirstPollReadsTheRunStatesThenEveryPollTheFourValues) {
    module.runs = 0x05;
    module.values = {1, 115200, 0xFFFFFFFF, 0};
    std::vector<bool> timerActiveAtSend;
    // Records whether Timer1 was running when each frame went out; all five false means the timer
    // is stopped for the whole poll and started again afterwards.
    fake::SetResponder([&](const Frame& f) {
        timerActiveAtSend.push_back(Timer()->isActive());
        return module(f);
    });

    EXPECT_EQ(Poll(), Then({Req(0, 112)}, Reads()));
    EXPECT_EQ(Captions(), QString("Stop Start Stop Start"));
    EXPECT_EQ(Values(), QString("1 115200 4294967295 0"));
    EXPECT_EQ(Panel(*dlg), kOkText);
    EXPECT_EQ(timerActiveAtSend, std::vector<bool>(5, false))
        << "the timer rests while the poll runs";
    EXPECT_TRUE(Timer()->isActive());

    // The module now reports no counter running, yet the captions stay as they were, because the
    // run states are not read again.
    module.runs = 0;
    module.values = {2, 3, 4, 5};
    EXPECT_EQ(Poll(), Reads()) << "the run states are read until known, then no more";
    EXPECT_EQ(Captions(), QString("Stop Start Stop Start"));
    EXPECT_EQ(Values(), QString("2 3 4 5"));
}

TEST_F(Counters, RequestsAreCarriedOutByTheNextPollInTheirOrder) {
    struct Case {
        const char* what;
        bool runStatesKnown; // a poll has run before the presses
        uint8_t runs;
        std::function<void(Counters&)> presses;
        const char* captionsAfterPresses;
        Frames writes; // what the poll sends before the four reads
        const char* captionsAfterPoll;
    };
    // Button1, Button2, Button8 and Button9 are Start/Stop of CNT0 to CNT3; Button3, Button4 and
    // Button11 clear CNT0, CNT1 and CNT3; Button6, Button7, Button12 and Button13 preset CNT0 to
    // CNT3. A preset goes out low byte first, so 115200 = 0x0001C200 is sent as 0x00, 0xC2, 0x01,
    // 0x00.
    const Case cases[] = {
        {"Start of CNT1 while CNT0 and CNT2 count",
         true,
         0x05,
         [](Counters& t) { t.Press("Button2"); },
         "Stop Stop Stop Start",
         {Req(1, 112, 0x07)},
         "Stop Stop Stop Start"},
        {"Start/Stop of one row twice: one write, unchanged states",
         true,
         0x05,
         [](Counters& t) { t.Press("Button1"), t.Press("Button1"); },
         "Stop Start Stop Start",
         {Req(1, 112, 0x05)},
         "Stop Start Stop Start"},
        {"stop all four",
         true,
         0x0F,
         [](Counters& t) {
             // With run states 0x0F, pressing all four buttons writes 0x00.
             for (const char* b : {"Button1", "Button2", "Button8", "Button9"})
                 t.Press(b);
         },
         "Start Start Start Start",
         {Req(1, 112, 0x00)},
         "Start Start Start Start"},
        {"a press before the run states are known sends the module's own states",
         false,
         0x02,
         [](Counters& t) { t.Press("Button1"); },
         "Stop Start Start Start",
         {Req(0, 112), Req(1, 112, 0x02)},
         "Start Stop Start Start"},
        {"clear of CNT0 and CNT3, CNT0 pressed twice",
         true,
         0,
         [](Counters& t) { t.Press("Button3"), t.Press("Button11"), t.Press("Button3"); },
         "Start Start Start Start",
         {Req(1, 113, 0x09)},
         "Start Start Start Start"},
        {"preset of CNT2 to 4294967295",
         true,
         0,
         [](Counters& t) { t.SetPreset(2, "4294967295"), t.Press("Button12"); },
         "Start Start Start Start",
         {Req(1, 82, 0xFF, 0xFF, 0xFF, 0xFF)},
         "Start Start Start Start"},
        {"preset of CNT0 to 115200",
         true,
         0,
         [](Counters& t) { t.SetPreset(0, "115200"), t.Press("Button6"); },
         "Start Start Start Start",
         {Req(1, 80, 0x00, 0xC2, 0x01, 0x00)},
         "Start Start Start Start"},
        {"presets go out CNT0 first whatever the order of the presses",
         true,
         0,
         [](Counters& t) {
             // 4294967296 is 2^32, whose low 32 bits are 0, and -1 gives 0xFFFFFFFF; CNT1 is still
             // written before CNT3.
             t.SetPreset(3, "4294967296"), t.Press("Button13");
             t.SetPreset(1, "-1"), t.Press("Button7");
         },
         "Start Start Start Start",
         {Req(1, 81, 0xFF, 0xFF, 0xFF, 0xFF), Req(1, 83, 0, 0, 0, 0)},
         "Start Start Start Start"},
        {"the preset field is read by the poll, not at the press",
         true,
         0,
         [](Counters& t) { t.SetPreset(0, "1"), t.Press("Button6"), t.SetPreset(0, "$2A"); },
         "Start Start Start Start",
         {Req(1, 80, 0x2A)},
         "Start Start Start Start"},
        {"a shortcut mark a desktop puts into a caption does not change its meaning",
         true,
         0x01,
         [](Counters& t) {
             // With CNT0 running, the "&Stop" caption still counts as running, so starting CNT1
             // writes 0x01|0x02 = 0x03.
             Child<QPushButton>(*t.dlg, "Button1")->setText("&Stop");
             t.Press("Button2");
         },
         "&Stop Stop Start Start",
         {Req(1, 112, 0x03)},
         "&Stop Stop Start Start"},
        {"everything at once: start/stop, clear, then the presets",
         true,
         0x01,
         [](Counters& t) {
             // Run states 0x01 plus a start of CNT3 give 0x09, and the clear of CNT1 gives 0x02;
             // both presets go out after these, CNT0 before CNT3.
             t.SetPreset(3, "$10"), t.Press("Button13");
             t.Press("Button4");
             t.Press("Button9");
             t.SetPreset(0, "0x20"), t.Press("Button6");
         },
         "Stop Start Start Stop",
         {Req(1, 112, 0x09), Req(1, 113, 0x02), Req(1, 80, 0x20), Req(1, 83, 0x10)},
         "Stop Start Start Stop"},
    };
    // When runStatesKnown is set, a poll runs before the presses so the run states are already
    // read; the final poll checks that nothing is sent a second time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        module.runs = c.runs;
        if (c.runStatesKnown) Poll();
        c.presses(*this);
        EXPECT_EQ(Captions(), QString(c.captionsAfterPresses)) << "captions flip at the press";
        EXPECT_EQ(Poll(), Then(c.writes, Reads()));
        EXPECT_EQ(Captions(), QString(c.captionsAfterPoll));
        EXPECT_EQ(Poll(), Reads()) << "each request is carried out once";
    }
}

TEST_F(Counters, AFailedExchangeEndsThePollAndDropsOnlyTheRequestsTaken) {
    struct Case {
        const char* what;
        std::pair<uint32_t, uint32_t> fails; // command, object
        Frames firstPoll;
        Frames secondPoll;
        const char* captions;
    };
    // CNT0 counts. Before the first poll: Start of CNT1 (which the run-state read then
    // overrides), clear of CNT0, presets of CNT1 and CNT2.
    const Case cases[] = {
        {"run-state read: nothing taken, all carried out next time",
         {0, 112},
         {Req(0, 112)},
         Then({Req(0, 112), Req(1, 112, 0x01), Req(1, 113, 0x01), Req(1, 81, 11), Req(1, 82, 12)},
              Reads()),
         "Stop Start Start Start"},
        {"start/stop write: that request dropped, the others wait",
         {1, 112},
         {Req(0, 112), Req(1, 112, 0x01)},
         Then({Req(1, 113, 0x01), Req(1, 81, 11), Req(1, 82, 12)}, Reads()),
         "Stop Start Start Start"},
        {"clear write: start/stop done, clear dropped",
         {1, 113},
         {Req(0, 112), Req(1, 112, 0x01), Req(1, 113, 0x01)},
         Then({Req(1, 81, 11), Req(1, 82, 12)}, Reads()),
         "Stop Start Start Start"},
        {"preset of CNT1: that one dropped, CNT2 stays recorded",
         {1, 81},
         {Req(0, 112), Req(1, 112, 0x01), Req(1, 113, 0x01), Req(1, 81, 11)},
         Then({Req(1, 82, 12)}, Reads()),
         "Stop Start Start Start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        module.runs = 0x01;
        module.failOnce = c.fails;
        // The presets are typed before their buttons are pressed, although the poll reads the
        // fields only when it sends.
        SetPreset(1, "11"), SetPreset(2, "12");
        // Button2 asks for a start of CNT1, but the run-state read replaces that with the module's
        // 0x01, so every case ends with only CNT0 shown as running.
        Press("Button2"), Press("Button3"), Press("Button7"), Press("Button12");
        EXPECT_EQ(Poll(), c.firstPoll);
        EXPECT_EQ(Panel(*dlg), kFailText);
        // The first poll ends before reaching any value read, so the zeros from opening stay.
        EXPECT_EQ(Values(), QString("0 0 0 0"));
        EXPECT_TRUE(Timer()->isActive()) << "errors never end the polling";
        EXPECT_EQ(Poll(), c.secondPoll);
        EXPECT_EQ(Captions(), QString(c.captions));
        EXPECT_EQ(Panel(*dlg), kOkText);
    }
}

TEST_F(Counters, ValueDisplaysChangeOnlyWhenAllFourReadsSucceed) {
    module.values = {1, 2, 3, 4};
    Poll();
    ASSERT_EQ(Values(), QString("1 2 3 4"));

    module.values = {10, 20, 30, 40};
    // Only the read of CNT2 fails, and only once, so the poll stops after three frames.
    module.failOnce = {{0, 82}};
    EXPECT_EQ(Poll(), (Frames{Req(0, 80), Req(0, 81), Req(0, 82)}));
    EXPECT_EQ(Values(), QString("1 2 3 4")) << "CNT0 and CNT1 were read, yet nothing shows";
    EXPECT_EQ(Panel(*dlg), kFailText);

    EXPECT_EQ(Poll(), Reads());
    EXPECT_EQ(Values(), QString("10 20 30 40"));
    EXPECT_EQ(Panel(*dlg), kOkText);
}

TEST_F(Counters, BadPresetTextsShowTheirMessageForASecondWithoutHandlingEvents) {
    // Only the manual Poll below may poll.
    Timer()->stop(); // no poll of its own while the window comes up
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get())); // so that a repaint paints at once
    PaintLog painted(Child<QLabel>(*dlg, "StatusPanel0"));
    // Per PresetValue, "12 ", "" and "abc" are rejected and "7" is accepted, so only CNT3's preset
    // is written.
    SetPreset(0, "12 "), SetPreset(1, ""), SetPreset(2, "abc"), SetPreset(3, "7");
    for (const char* b : {"Button6", "Button7", "Button12", "Button13"})
        Press(b);
    size_t messagesWhenEventsRan = 0;
    // A zero-delay timer runs only when the event loop runs, so the count it records shows how
    // many messages had already been painted at that moment.
    QTimer::singleShot(0, dlg.get(), [&] { messagesWhenEventsRan = painted.texts.size(); });

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Poll(), Then({Req(0, 112), Req(1, 83, 7)}, Reads()));
    // Three rejected presets with a one-second pause each make at least three seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));

    const std::vector<QString> expected{" Chyba hodnoty přednastavení CNT0",
                                        " Chyba hodnoty přednastavení CNT1",
                                        " Chyba hodnoty přednastavení CNT2", kOkText};
    EXPECT_EQ(painted.texts, expected) << "each message painted at once";
    EXPECT_EQ(messagesWhenEventsRan, 3u) << "no event handled before the three pauses were over";
    // The next poll carries no writes: a rejected preset is not kept for later.
    EXPECT_EQ(Poll(), Reads()) << "a bad preset is dropped like any taken request";
}

TEST_F(Counters, PressesDuringThePollWaitForTheNextPoll) {
    Poll();
    bool posted = false;
    fake::SetResponder([&](const Frame& f) {
        // The presses are posted as the CNT1 value read goes out, after this poll has already
        // taken its requests.
        if (!posted && f[2] == 81) {
            posted = true;
            QTimer::singleShot(0, dlg.get(), [&] {
                Press("Button2");
                Press("Button4");
                dlg->Timer1Timer(); // a poll asked for inside the poll does nothing
            });
        }
        return module(f);
    });
    // Only reads are sent: presses made during a poll join none of its writes.
    EXPECT_EQ(Poll(), Reads());
    EXPECT_TRUE(posted);
    EXPECT_EQ(Captions(), QString("Start Stop Start Start"));
    // CNT1 start (bit 1) and CNT1 clear (bit 1) are carried out by the following poll.
    EXPECT_EQ(Poll(), Then({Req(1, 112, 0x02), Req(1, 113, 0x02)}, Reads()));
}

} // namespace
