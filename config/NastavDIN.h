// The digital-input settings dialog: the negation of DIN0 to DIN3 (registers 33, 36,
// 39, 42; the first holds the four negation bits, the others are carried through).
#pragma once

#include "CheckBits.h"
#include "ConfigDialog.h"

namespace dx {

class TFormNastavDIN : public TConfigDialog {
    Q_OBJECT
  public:
    explicit TFormNastavDIN(QWidget* owner = nullptr);

    void ZapisOkno(const TModuleConfig& config) override;
    // This check never fails.
    bool PrectiOkno(TModuleConfig& config) override;

  protected:
    std::span<const uint8_t> Registers() const override;

  private:
    TCheckBits negation_{}; // CheckBox1 to CheckBox4
};

} // namespace dx
