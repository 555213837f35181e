// The digital-output settings dialog: power-on state (registers 32, 35, 38, 41),
// negation (34, 37, 40, 43) and validity period (52) of DOUT0 to DOUT3. The first
// register of each group holds the four bits shown; the others are carried through.
#pragma once

#include "CheckBits.h"
#include "ConfigDialog.h"

class QLabel;
class QLineEdit;

namespace dx {

inline constexpr const char* kValidityPeriodText =
    QT_TRANSLATE_NOOP("dx", " Chyba zadané doby platnosti (1-255s)");

class TFormNastavDOUT : public TConfigDialog {
    Q_OBJECT
  public:
    explicit TFormNastavDOUT(QWidget* owner = nullptr);

    void ZapisOkno(const TModuleConfig& config) override;
    bool PrectiOkno(TModuleConfig& config) override;

    // One read of register r from the module at TData's address: its value, or the
    // status message (one blank, then the status text).
    bool CteniEE(uint8_t r, uint8_t& value, QString& message);

    // The validity-period field is usable exactly while CheckBox5 is ticked.
    void CheckBox5Click();

  protected:
    std::span<const uint8_t> Registers() const override;
    QStringList OwnStatusTexts() const override;

  private:
    TCheckBits initialState_{};       // CheckBox65 to CheckBox68
    TCheckBits negation_{};           // CheckBox1 to CheckBox4
    QCheckBox* validityOn_ = nullptr; // CheckBox5
    QLabel* label1_ = nullptr;
    QLineEdit* edit1_ = nullptr;
};

} // namespace dx
