// The status register: shows its 32 bits in four columns of eight, refreshed every
// 500 ms, and clears it on "Vynulovat".
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "CommandCodes.h"
#include "Dekl.h"

class QLabel;
class QTimer;

namespace dx {

class TStaleInput;

class TStatusBar;

class TForm15 : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kBits = kStatusBits;

    explicit TForm15(QWidget* owner = nullptr);

    void SetData(TData* record) { data_ = record; }

    void FormCreate();
    void FormShow();
    // The status poll.
    void Timer1Timer();
    // "Cancel".
    void Button1Click();
    // "Vynulovat": the register clear.
    void Button2Click();

    // The fixed name of a bit, "---" for the unnamed ones.
    static QString BitName(int bit);

    // Once closed, a poll still due does not start.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    TData* data_ = nullptr;
    uint8_t address_ = 0;
    bool closed_ = false;
    bool clearing_ = false; // a clear request is on its way
    TStaleInput* staleInput_ = nullptr;
    std::array<QLabel*, kBits> values_{};
    TStatusBar* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;
};

} // namespace dx
