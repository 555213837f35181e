// The counters dialog: shows the present values of CNT0 to CNT3 and lets the user start,
// stop, clear and preset them. Buttons only record requests; the timer's poll carries
// them out and then reads the four values.
#pragma once

#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>

#include "CommandCodes.h"
#include "Dekl.h"
#include "ModuleTransaction.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace dx {

class TStatusBar;

class TFormOkamCNT : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kCounters = kCounterCount;

    explicit TFormOkamCNT(QWidget* owner = nullptr);

    void SetData(TData* record) { data_ = record; }

    void FormCreate();
    void FormShow();
    // Start/Stop of CNT0, CNT1, CNT2, CNT3.
    void Button1Click() { StartStopClick(0); }
    void Button2Click() { StartStopClick(1); }
    void Button8Click() { StartStopClick(2); }
    void Button9Click() { StartStopClick(3); }
    // "Vynulovat" of CNT0 to CNT3.
    void Button3Click() { ClearRequest_[0] = true; }
    void Button4Click() { ClearRequest_[1] = true; }
    void Button10Click() { ClearRequest_[2] = true; }
    void Button11Click() { ClearRequest_[3] = true; }
    // "Nastavit" of CNT0 to CNT3.
    void Button6Click() { PresetRequest_[0] = true; }
    void Button7Click() { PresetRequest_[1] = true; }
    void Button12Click() { PresetRequest_[2] = true; }
    void Button13Click() { PresetRequest_[3] = true; }
    // "Cancel".
    void Button5Click();
    // The counter poll.
    void Timer1Timer();

    // A close asked for while a poll runs takes effect when the poll has ended.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // What became of a poll's steps: go on, stop this poll, or the dialog is gone.
    enum class Step { Next, Stop, Gone };

    void StartStopClick(int n);
    Step Poll(const QPointer<QObject>& alive);
    Step ReadRunStates();
    Step WriteRunStates();
    Step WriteClears();
    Step WritePresets();
    Step ReadValues(const QPointer<QObject>& alive);
    // One exchange at the dialog's address; false (with the message shown) on failure.
    bool Send(TTransaction& t);
    void ShowStatus(const QString& text);

    TData* data_ = nullptr;
    std::array<uint32_t, kCounters> CounterValue_{};
    std::array<bool, kCounters> StartStopRequest_{};
    std::array<bool, kCounters> RunState_{};
    std::array<bool, kCounters> ClearRequest_{};
    std::array<bool, kCounters> PresetRequest_{};
    bool RunStateKnown_ = false;
    uint8_t address_ = 0;

    QString lastText_; // status text of the last successful exchange
    bool polling_ = false;
    bool closePending_ = false;
    int closeResult_ = Rejected;

    std::array<QLabel*, kCounters> values_{};
    std::array<QLineEdit*, kCounters> presets_{};
    std::array<QPushButton*, kCounters> startStop_{};
    TStatusBar* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;
};

} // namespace dx
