// The input monitor: shows DIN0 to DIN3 as the module reports them, ten times a second.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "CommandCodes.h"
#include "Dekl.h"

class QLabel;
class QTimer;

namespace dx {

class TStatusBar;

class TForm11 : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kInputs = kInputCount;

    explicit TForm11(QWidget* owner = nullptr);

    void SetData(TData* record) { data_ = record; }

    void FormCreate();
    void FormShow();
    // The input poll.
    void Timer1Timer();
    // "Cancel".
    void Button1Click();

    // Once closed, a poll still due does not start.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    TData* data_ = nullptr;
    uint8_t address_ = 0;
    bool closed_ = false;
    std::array<QLabel*, kInputs> values_{};
    TStatusBar* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;
};

} // namespace dx
