/*
 * Runs the part every configuration dialog shares: it builds the button row and the status bar,
 * and keeps copy_ as the working image between the module (PrectiData, ZapisData) and the controls
 * (ZapisOkno, PrectiOkno). Each register sequence runs inside a BusyGuard block on busy_ and gives
 * way to the event loop through Breathe, so clicks can arrive while it runs. Zapsat and Přečíst
 * are then refused. Ok and closing are stored in pending_ and carried out by FinishPending once
 * the block has ended. The read, write and Ok paths, and FormShow, return early while data_ is
 * null, so SetData must come first.
 */
#include "ConfigDialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <chrono>
#include <thread>

#include "BusyGuard.h"
#include "CommandCodes.h"
#include "ConfigRegisters.h"
#include "ModuleLink.h"
#include "QueuedInput.h"

namespace dx {

// Translated in TConfigDialog's context, so every dialog uses one translation of the progress
// texts.
QString ReadProgressText(int percent) {
    return TConfigDialog::tr(" Probíhá čtení konfigurace z modulu (%1 %)").arg(percent);
}

QString WriteProgressText(int percent) {
    return TConfigDialog::tr(" Probíhá zápis konfigurace do modulu (%1 %)").arg(percent);
}

TConfigDialog::TConfigDialog(const QString& caption, int statusPanelWidth, const TPacing& pacing,
                             QWidget* owner)
    : QDialog(owner), pacing_(pacing) {
    setWindowTitle(caption);
    auto* outer = new QVBoxLayout(this);
    content_ = new QVBoxLayout;
    outer->addLayout(content_);

    // A "Zapsat" or "Přečíst" given while a sequence ran, queued behind an exchange
    // that blocked, starts nothing once the sequence has ended.
    staleInput_ = new TStaleInput(this);
    auto* buttons = new QHBoxLayout;
    // Each entry holds an object name, a caption that QT_TR_NOOP only marks for translation, and
    // the slot; tr translates the caption when the button is made.
    const struct {
        const char* name;
        const char* text;
        void (TConfigDialog::*handler)();
    } kButtons[] = {{"Button1", QT_TR_NOOP("Zapsat"), &TConfigDialog::Button1Click},
                    {"Button2", QT_TR_NOOP("Přečíst"), &TConfigDialog::Button2Click},
                    {"Button3", QT_TR_NOOP("Ok"), &TConfigDialog::Button3Click},
                    {"Button4", QT_TR_NOOP("Cancel"), &TConfigDialog::Button4Click}};
    for (const auto& b : kButtons) {
        auto* button = new QPushButton(tr(b.text), this);
        button->setObjectName(b.name);
        // Enter in a field must not press a button that writes or closes.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.handler);
        // Only the two buttons that start a sequence are watched for stale input; Ok and Cancel
        // are deferred through pending_ instead.
        if (b.handler == &TConfigDialog::Button1Click || b.handler == &TConfigDialog::Button2Click)
            staleInput_->Watch(button);
        buttons->addWidget(button);
    }
    outer->addLayout(buttons);

    statusBar_ = new TStatusBar({statusPanelWidth}, this);
    outer->addWidget(statusBar_);
}

void TConfigDialog::ShowStatus(const QString& text) {
    statusBar_->SetPanelText(0, text);
}

void TConfigDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window coming back from the task bar is not a new showing of the dialog.
    if (event->spontaneous()) return;
    // Wide enough, before it is seen, for every text it can show: the window keeps its
    // width while it is open.
    QStringList texts = StatusBarTexts(data_);
    // At 100 % the progress texts have their most digits, so reserving width for them also covers
    // 0 to 99 %.
    texts << ReadProgressText(100) << WriteProgressText(100) << Translated(kReadDoneText)
          << Translated(kWriteDoneText) << Translated(kVerifyFailedText) << OwnStatusTexts();
    statusBar_->ReserveWidthFor(0, texts);
    FormShow();
}

void TConfigDialog::FormShow() {
    if (!data_) return;
    // Each showing starts again from the record's image, dropping edits an earlier showing left in
    // copy_.
    copy_ = data_->Config;
    ZapisOkno(copy_);
    ShowStatus(" ");
}

void TConfigDialog::Button1Click() {
    if (!data_ || busy_) return;
    if (!ConnectionOpen(data_)) {
        ShowStatus(Translated(kNotConnectedText));
        return;
    }
    {
        BusyGuard guard(busy_);
        // When the check fails nothing is written; when it passes, copy_ holds the controls'
        // values and every register is written from it.
        if (PrectiOkno(copy_)) ZapisData(copy_);
        staleInput_->SequenceEnded();
    }
    // Called after the block, once the guard's scope has closed, so a deferred Ok or close runs on
    // an idle dialog.
    FinishPending();
}

void TConfigDialog::Button2Click() {
    if (!data_ || busy_) return;
    if (!ConnectionOpen(data_)) {
        ShowStatus(Translated(kNotConnectedText));
        return;
    }
    {
        BusyGuard guard(busy_);
        PrectiData(copy_);
        // Runs even when the read stopped early, so the controls show the registers that were
        // stored before it stopped.
        ZapisOkno(copy_);
        staleInput_->SequenceEnded();
    }
    FinishPending();
}

void TConfigDialog::Button3Click() {
    if (!data_) return;
    if (busy_) {
        // Taken up once the running sequence has ended, with what the controls then show.
        if (pending_ == Pending::None) pending_ = Pending::Ok;
        return;
    }
    if (PrectiOkno(copy_)) data_->Config = copy_;
    accept();
}

void TConfigDialog::Button4Click() {
    reject();
}

void TConfigDialog::done(int result) {
    if (busy_) {
        if (pending_ == Pending::None) {
            pending_ = Pending::Close;
            pendingResult_ = result;
        }
        return;
    }
    QDialog::done(result);
}

void TConfigDialog::FinishPending() {
    // pending_ is cleared before acting, so the accept or done that follows cannot take the same
    // request up a second time.
    const Pending pending = pending_;
    pending_ = Pending::None;
    if (pending == Pending::Ok) Button3Click();
    if (pending == Pending::Close) QDialog::done(pendingResult_);
}

void TConfigDialog::Breathe(const TBreath& breath) {
    // processEvents lets clicks through mid-sequence, which is why Button1Click, Button2Click,
    // Button3Click and done all test busy_.
    if (breath.events) QCoreApplication::processEvents();
    if (breath.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(breath.pauseMs));
}

bool TConfigDialog::ReadRegister(uint8_t address, uint8_t r, uint8_t& value, QString& message) {
    TTransaction t;
    t.Command = cmd::ReadRegister;
    t.D1 = r;
    t.D2 = r;
    // The register number goes in both D1 and D2; the value comes back in D3, and a nonzero Status
    // means the exchange failed.
    Exchange(*data_, address, t);
    if (t.Status != 0) {
        message = StatusBarText(*data_, t.Status);
        return false;
    }
    value = t.D3;
    return true;
}

void TConfigDialog::PrectiData(TModuleConfig& config) {
    if (!ConnectionOpen(data_)) return;
    const uint8_t address = data_->Address;
    const auto registers = Registers();
    const size_t n = registers.size();
    ShowStatus(ReadProgressText(0));
    // k counts from 1, so 100 * k / n is the share done after register k. With n = 4 the bar shows
    // 25, 50, 75 and 100; with n = 3 it shows 33, 66 and 100. With no registers the loop never
    // runs, so nothing divides by zero.
    for (size_t k = 1; k <= n; ++k) {
        const uint8_t r = registers[k - 1];
        uint8_t value = 0;
        QString message;
        if (!ReadRegister(address, r, value, message)) {
            ShowStatus(message);
            return;
        }
        StoreRegister(config, r, value);
        ShowStatus(ReadProgressText(static_cast<int>(100 * k / n)));
        // With readLastToo false and n = 4, it breathes after registers 1 to 3 only.
        if (k < n || pacing_.readLastToo) Breathe(pacing_.afterRead);
    }
    ShowStatus(Translated(kReadDoneText));
}

void TConfigDialog::ZapisData(const TModuleConfig& config) {
    if (!ConnectionOpen(data_)) return;
    // The address is taken once: a new address written into the module does not move
    // the rest of the sequence to it.
    const uint8_t address = data_->Address;
    // What is written is what was asked for when the write began.
    const TModuleConfig image = config;
    const auto registers = Registers();
    const size_t n = registers.size();
    ShowStatus(WriteProgressText(0));
    for (size_t k = 1; k <= n; ++k) {
        const uint8_t r = registers[k - 1];
        const uint8_t v = RegisterValue(image, r);
        TTransaction t;
        t.Command = cmd::WriteRegister;
        t.D1 = r;
        t.D2 = r;
        // The value goes in both D3 and D4, just as the register number goes in D1 and D2.
        t.D3 = v;
        t.D4 = v;
        Exchange(*data_, address, t);
        if (t.Status != 0) {
            ShowStatus(StatusBarText(*data_, t.Status));
            return;
        }
        Breathe(pacing_.afterWrite);
        uint8_t readBack = 0;
        QString message;
        // Each register is read back before the next is written. A failed read or a mismatch stops
        // the sequence, and the registers before it stay written.
        if (!ReadRegister(address, r, readBack, message)) {
            ShowStatus(message);
            return;
        }
        if (readBack != v) {
            ShowStatus(Translated(kVerifyFailedText));
            return;
        }
        ShowStatus(WriteProgressText(static_cast<int>(100 * k / n)));
        if (k < n || pacing_.verifyLastToo) Breathe(pacing_.afterVerify);
    }
    ShowStatus(Translated(kWriteDoneText));
}

} // namespace dx
