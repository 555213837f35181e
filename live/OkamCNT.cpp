/*
 * A dialog that shows four counters and lets the user start or stop, clear and preset each one.
 * Requests wait in per-counter flag arrays; StartStopClick sets its flag and flips the button's
 * caption. The poll timer then carries them out in a fixed order: read the run states once, write
 * the run mask, write the clear mask, write the presets, then read all four values. A poll stops
 * the timer and sets polling_ while it runs, because ReadValues calls processEvents and clicks or
 * closes can arrive inside it. done() holds back a close until the poll ends, and a QPointer
 * detects whether the dialog was destroyed meanwhile.
 */
#include "OkamCNT.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <optional>
#include <thread>

#include "CommandCodes.h"
#include "ModuleLink.h"
#include "PollTimer.h"
#include "PresetValue.h"
#include "StatusPanels.h"

namespace dx {
namespace {

// Timer1Timer stops the timer for a poll and starts it again afterwards, so polls never overlap
// and each starts this long after the previous one ended.
constexpr int kCountersPollInterval = 100; // ms
// How long a bad preset text stays on show before the poll goes on; the dialog does
// not answer meanwhile.
constexpr std::chrono::milliseconds kPresetErrorPause{1000};

const QString kStart = QStringLiteral("Start");
const QString kStop = QStringLiteral("Stop");

// Component names of the buttons, row by row (CNT0 to CNT3).
constexpr std::array<const char*, 4> kStartStopNames{"Button1", "Button2", "Button8", "Button9"};
constexpr std::array<const char*, 4> kClearNames{"Button3", "Button4", "Button10", "Button11"};
constexpr std::array<const char*, 4> kPresetNames{"Button6", "Button7", "Button12", "Button13"};

using Handler = void (TFormOkamCNT::*)();
// Indexed by counter like the name arrays, so the constructor's loop connects the buttons of row n
// to their own handlers.
constexpr std::array<Handler, 4> kStartStopHandlers{
    &TFormOkamCNT::Button1Click, &TFormOkamCNT::Button2Click, &TFormOkamCNT::Button8Click,
    &TFormOkamCNT::Button9Click};
constexpr std::array<Handler, 4> kClearHandlers{
    &TFormOkamCNT::Button3Click, &TFormOkamCNT::Button4Click, &TFormOkamCNT::Button10Click,
    &TFormOkamCNT::Button11Click};
constexpr std::array<Handler, 4> kPresetHandlers{
    &TFormOkamCNT::Button6Click, &TFormOkamCNT::Button7Click, &TFormOkamCNT::Button12Click,
    &TFormOkamCNT::Button13Click};

// Bit n of the mask is counter n's flag: {true, false, true, false} gives 0b0101, which is 5.
uint8_t Mask(const std::array<bool, TFormOkamCNT::kCounters>& bits) {
    uint8_t mask = 0;
    for (int n = 0; n < TFormOkamCNT::kCounters; ++n)
        if (bits[n]) mask |= static_cast<uint8_t>(1u << n);
    return mask;
}

// Lets Poll skip the run-state and clear writes when no counter asked for them.
bool Any(const std::array<bool, TFormOkamCNT::kCounters>& bits) {
    for (bool b : bits)
        if (b) return true;
    return false;
}

// A button's caption as the user reads it: without the "&" some desktops insert to mark
// a keyboard shortcut.
QString Caption(const QPushButton* button) {
    // The caption is compared with kStart and kStop, so the toggle and the run mask still work
    // where the desktop added a shortcut marker.
    return QString(button->text()).remove(QLatin1Char('&'));
}

// A counter's button is announced with its counter ("Start CNT0"), as the row shows it:
// twelve buttons called "Start", "Vynulovat" and "Nastavit" would say nothing of which.
void SetCounterCaption(QPushButton* button, const QString& caption, int counter) {
    button->setText(caption);
    button->setAccessibleName(QStringLiteral("%1 CNT%2").arg(Caption(button)).arg(counter));
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        int counter = -1) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // With no auto-default button in the dialog, Enter in a preset field presses none of them.
    button->setAutoDefault(false);
    // Only counter buttons get the accessible name with CNTn; Cancel keeps its plain caption.
    if (counter >= 0) SetCounterCaption(button, caption, counter);
    return button;
}

} // namespace

TFormOkamCNT::TFormOkamCNT(QWidget* owner) : QDialog(owner) {
    setWindowTitle(tr(" Okamžité hodnoty čítačů"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Aktuální hodnota"), this), 0, 1);
    grid->addWidget(new QLabel(tr("Přednastavení"), this), 0, 2);
    for (int n = 0; n < kCounters; ++n) {
        const int row = n + 1;
        auto* name = new QLabel(QStringLiteral("CNT%1").arg(n), this);
        name->setObjectName(QStringLiteral("LabelName%1").arg(n));
        values_[n] = new QLabel(this);
        values_[n]->setObjectName(QStringLiteral("LabelValue%1").arg(n));
        values_[n]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        values_[n]->setFrameShape(QFrame::Panel);
        values_[n]->setFrameShadow(QFrame::Sunken);
        values_[n]->setMinimumWidth(100);
        presets_[n] = new QLineEdit(this);
        presets_[n]->setObjectName(QStringLiteral("EditPreset%1").arg(n));
        presets_[n]->setAccessibleName(tr("Přednastavení CNT%1").arg(n));
        // The start/stop button is kept because its caption holds the run state that
        // WriteRunStates sends; the other buttons are not needed after they are connected.
        startStop_[n] = MakeButton(this, kStartStopNames[n], kStart, n);
        auto* clear = MakeButton(this, kClearNames[n], tr("Vynulovat"), n);
        auto* preset = MakeButton(this, kPresetNames[n], tr("Nastavit"), n);
        connect(startStop_[n], &QPushButton::clicked, this, kStartStopHandlers[n]);
        connect(clear, &QPushButton::clicked, this, kClearHandlers[n]);
        connect(preset, &QPushButton::clicked, this, kPresetHandlers[n]);
        grid->addWidget(name, row, 0);
        grid->addWidget(values_[n], row, 1);
        grid->addWidget(presets_[n], row, 2);
        grid->addWidget(startStop_[n], row, 3);
        grid->addWidget(clear, row, 4);
        grid->addWidget(preset, row, 5);
    }
    auto* cancel = MakeButton(this, "Button5", QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &TFormOkamCNT::Button5Click);
    grid->addWidget(cancel, kCounters + 1, 5);

    // One panel of width 0 takes the whole bar, so a long status never widens the dialog.
    StatusBar1 = new TStatusBar({0}, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(StatusBar1);

    Timer1 = MakePollTimer(this, kCountersPollInterval);
    connect(Timer1, &QTimer::timeout, this, &TFormOkamCNT::Timer1Timer);

    // The timer starts here, before the dialog is shown; Timer1Timer does nothing until data_ is
    // set.
    FormCreate();
}

void TFormOkamCNT::FormCreate() {
    StartStopRequest_.fill(false);
    RunState_.fill(false);
    ClearRequest_.fill(false);
    PresetRequest_.fill(false);
    // False, so the first poll reads the module's run states before it writes any.
    RunStateKnown_ = false;
    address_ = 0;
    for (int n = 0; n < kCounters; ++n) {
        values_[n]->setText(QStringLiteral("0"));
        presets_[n]->setText(QStringLiteral("0"));
    }
    Timer1->start();
}

void TFormOkamCNT::FormShow() {
    // The address is taken from the record on each show; until then it stays 0 from FormCreate.
    if (data_) address_ = data_->Address;
}

namespace {
// One source for the text shown and the text the status panel is sized for, so the two always
// match.
QString PresetErrorText(int n) {
    return TFormOkamCNT::tr(" Chyba hodnoty přednastavení CNT%1").arg(n);
}
} // namespace

void TFormOkamCNT::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only for a show the program asks for, not one the window system makes, the panel is sized
    // for every connection text and each counter's preset error.
    if (!event->spontaneous()) {
        QStringList texts = StatusBarTexts(data_);
        for (int n = 0; n < kCounters; ++n)
            texts << PresetErrorText(n);
        StatusBar1->ReserveWidthFor(0, texts);
    }
    FormShow();
}

void TFormOkamCNT::StartStopClick(int n) {
    // The caption, not the flag, is what WriteRunStates sends: two clicks before a poll restore
    // the caption, and the unchanged mask is still written.
    StartStopRequest_[n] = true;
    QPushButton* button = startStop_[n];
    SetCounterCaption(button, Caption(button) == kStart ? kStop : kStart, n);
}

void TFormOkamCNT::Button5Click() {
    reject();
}

void TFormOkamCNT::done(int result) {
    // A close arriving through processEvents during a poll is held; Timer1Timer performs it with
    // the same result once Poll has returned.
    if (polling_) {
        // The poll is still using this dialog: close when it has ended.
        closePending_ = true;
        closeResult_ = result;
        return;
    }
    QDialog::done(result);
}

void TFormOkamCNT::ShowStatus(const QString& text) {
    StatusBar1->SetPanelText(0, text);
}

void TFormOkamCNT::Timer1Timer() {
    if (!data_ || polling_) return;
    // The timer keeps running without a connection, so polling resumes once the connection is
    // open.
    if (!ConnectionOpen(data_)) {
        ShowStatus(Translated(kNotConnectedText));
        return;
    }
    Timer1->stop();
    polling_ = true;
    // The poll lets events through; should they destroy the dialog after all, this
    // tells so and nothing of it is touched again.
    const QPointer<QObject> alive(this);
    // Gone means the dialog was destroyed inside the poll; no member may be touched, not even
    // polling_.
    if (Poll(alive) == Step::Gone) return;
    polling_ = false;
    if (closePending_) {
        closePending_ = false;
        QDialog::done(closeResult_); // last: whoever handles the close may free the dialog
        return;
    }
    // Reached also after a failed step, so the next tick retries from the start of Poll.
    Timer1->start();
}

TFormOkamCNT::Step TFormOkamCNT::Poll(const QPointer<QObject>& alive) {
    // Each step ends the poll with Stop on a failed exchange, so the later steps wait for the next
    // poll.
    if (!RunStateKnown_ && ReadRunStates() != Step::Next) return Step::Stop;
    if (Any(StartStopRequest_) && WriteRunStates() != Step::Next) return Step::Stop;
    if (Any(ClearRequest_) && WriteClears() != Step::Next) return Step::Stop;
    // Called every time; it checks each counter's flag itself.
    if (WritePresets() != Step::Next) return Step::Stop;
    return ReadValues(alive);
}

bool TFormOkamCNT::Send(TTransaction& t) {
    Exchange(*data_, address_, t);
    const QString text = StatusBarText(*data_, t.Status);
    // A failure shows its status at once. A success only stores its text, which ReadValues shows
    // after all four reads.
    if (t.Status != 0) {
        ShowStatus(text);
        return false;
    }
    lastText_ = text;
    return true;
}

TFormOkamCNT::Step TFormOkamCNT::ReadRunStates() {
    TTransaction t{.Command = cmd::ReadObject, .Object = obj::CounterRun};
    if (!Send(t)) return Step::Stop;
    for (int n = 0; n < kCounters; ++n)
        SetCounterCaption(startStop_[n], (t.D1 >> n) & 1u ? kStop : kStart, n);
    RunStateKnown_ = true;
    return Step::Next;
}

TFormOkamCNT::Step TFormOkamCNT::WriteRunStates() {
    StartStopRequest_.fill(false);
    for (int n = 0; n < kCounters; ++n)
        RunState_[n] = Caption(startStop_[n]) == kStop;
    TTransaction t{.Command = cmd::WriteObject, .Object = obj::CounterRun, .D1 = Mask(RunState_)};
    return Send(t) ? Step::Next : Step::Stop;
}

TFormOkamCNT::Step TFormOkamCNT::WriteClears() {
    // The mask is taken before the flags are cleared.
    const uint8_t mask = Mask(ClearRequest_);
    ClearRequest_.fill(false);
    TTransaction t{.Command = cmd::WriteObject, .Object = obj::CounterClear, .D1 = mask};
    return Send(t) ? Step::Next : Step::Stop;
}

TFormOkamCNT::Step TFormOkamCNT::WritePresets() {
    for (int n = 0; n < kCounters; ++n) {
        if (!PresetRequest_[n]) continue;
        PresetRequest_[n] = false;
        // A text with no value shows the error, pauses, and leaves that counter unwritten; the
        // other counters still go on.
        const std::optional<uint32_t> value = PresetValue(presets_[n]->text());
        if (!value) {
            ShowStatus(PresetErrorText(n));
            std::this_thread::sleep_for(kPresetErrorPause);
            continue;
        }
        TTransaction t{.Command = cmd::WriteObject,
                       .Object = static_cast<uint8_t>(obj::Counter0 + n)};
        SetDataValue(t, *value);
        if (!Send(t)) return Step::Stop;
    }
    return Step::Next;
}

TFormOkamCNT::Step TFormOkamCNT::ReadValues(const QPointer<QObject>& alive) {
    for (int n = 0; n < kCounters; ++n) {
        // Lets clicks and a close through before each read; alive is checked right after because a
        // handler run here may have destroyed the dialog.
        QCoreApplication::processEvents();
        if (!alive) return Step::Gone;
        TTransaction t{.Command = cmd::ReadObject,
                       .Object = static_cast<uint8_t>(obj::Counter0 + n)};
        if (!Send(t)) return Step::Stop;
        CounterValue_[n] = ValueOfData(t);
    }
    // The labels change only after all four reads succeed, so a failed read leaves every label at
    // its previous value.
    for (int n = 0; n < kCounters; ++n)
        values_[n]->setText(QString::number(CounterValue_[n]));
    // The status of the last successful exchange replaces any error shown before.
    ShowStatus(lastText_);
    return Step::Next;
}

} // namespace dx
