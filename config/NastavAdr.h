// The communication-settings dialog: the module's bus address, speed, protocol and
// parity (registers 63, 62, 60, 59).
#pragma once

#include "ConfigDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace dx {

class TFormNastavAdr : public TConfigDialog {
    Q_OBJECT
  public:
    explicit TFormNastavAdr(QWidget* owner = nullptr);

    void ZapisOkno(const TModuleConfig& config) override;
    bool PrectiOkno(TModuleConfig& config) override;

    // The user chose another protocol: check and take the fields, then show the copy
    // again, which enables or disables the parity controls for it.
    void ComboProtocolChange();

  protected:
    std::span<const uint8_t> Registers() const override;
    QStringList OwnStatusTexts() const override;

  private:
    void EnableParity(bool enabled);

    QComboBox* comboProtocol_ = nullptr;
    QLineEdit* editAddress_ = nullptr;
    QComboBox* comboSpeed_ = nullptr;
    QLabel* labelParity_ = nullptr;
    QComboBox* comboParity_ = nullptr;
};

} // namespace dx
