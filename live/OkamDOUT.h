// The output write: sets DOUT0 to DOUT3 together from four check boxes on "Zapsat".
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "CommandCodes.h"
#include "Dekl.h"

class QCheckBox;

namespace dx {

class TStaleInput;

class TStatusBar;

class TForm9 : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kOutputs = kOutputCount;

    explicit TForm9(QWidget* owner = nullptr);

    void SetData(TData* record) { data_ = record; }

    void FormCreate();
    void FormShow();
    // "Zapsat": the output write.
    void Button1Click();
    // "Cancel".
    void Button2Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    TData* data_ = nullptr;
    uint8_t address_ = 0;
    std::array<QCheckBox*, kOutputs> outputs_{};
    TStatusBar* StatusBar1 = nullptr;
    bool busy_ = false; // a write is on its way
    TStaleInput* staleInput_ = nullptr;
};

} // namespace dx
