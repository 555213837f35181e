// The shape every module-configuration dialog shares: the working copy of the
// configuration image, the buttons "Zapsat", "Přečíst", "Ok" and "Cancel", the status
// bar, the connection test, and the register read and write-and-verify sequences.
// A dialog adds its own controls, the registers it carries (in its order), how each
// register maps onto the image, how it gives way between registers, and its
// ZapisOkno / PrectiOkno.
#pragma once

#include <QDialog>
#include <QVBoxLayout>
#include <cstdint>
#include <span>

#include "ConfigPacing.h"
#include "Dekl.h"
#include "QueuedInput.h"
#include "StatusPanels.h"

namespace dx {

inline constexpr const char* kReadDoneText = QT_TRANSLATE_NOOP("dx", " Konfigurace přečtena.");
inline constexpr const char* kWriteDoneText = QT_TRANSLATE_NOOP("dx", " Konfigurace zapsána.");
inline constexpr const char* kVerifyFailedText = QT_TRANSLATE_NOOP("dx", " Chyba zápisu dat.");

// " Probíhá čtení konfigurace z modulu (N %)" and its counterpart for the write.
QString ReadProgressText(int percent);
QString WriteProgressText(int percent);

class TConfigDialog : public QDialog {
    Q_OBJECT
  public:
    void SetData(TData* record) { data_ = record; }
    TData* Data() const { return data_; }
    // The dialog's working copy of the configuration image.
    const TModuleConfig& WorkingCopy() const { return copy_; }
    QString StatusText() const { return statusBar_->PanelText(0); }
    // True while a read or write sequence runs.
    bool Busy() const { return busy_; }

    void FormShow();
    void Button1Click(); // "Zapsat"
    void Button2Click(); // "Přečíst"
    void Button3Click(); // "Ok"
    void Button4Click(); // "Cancel"

    // Reads the dialog's registers from the module into config.
    void PrectiData(TModuleConfig& config);
    // Writes the dialog's registers from config into the module, verifying each.
    void ZapisData(const TModuleConfig& config);
    // Shows config in the controls.
    virtual void ZapisOkno(const TModuleConfig& config) = 0;
    // Checks the controls and takes them into config; true (and " " in the status
    // bar) when the check passed, otherwise config is unchanged and the bar says why.
    virtual bool PrectiOkno(TModuleConfig& config) = 0;

    // While a sequence runs, closing is put off until it has ended.
    void done(int result) override;

  protected:
    TConfigDialog(const QString& caption, int statusPanelWidth, const TPacing& pacing,
                  QWidget* owner);

    // Where a dialog puts its own controls, above the buttons.
    QVBoxLayout* Content() const { return content_; }
    TModuleConfig& Copy() { return copy_; }
    void ShowStatus(const QString& text);

    // One read of register r at the given address: its value, or the status message.
    bool ReadRegister(uint8_t address, uint8_t r, uint8_t& value, QString& message);

    // The registers the dialog reads and writes, in order (ConfigRegisters.h maps each
    // onto the configuration image).
    virtual std::span<const uint8_t> Registers() const = 0;

    void showEvent(QShowEvent* event) override;
    // The dialog's own status texts beyond the shared ones, for sizing the status panel.
    virtual QStringList OwnStatusTexts() const { return {}; }

  private:
    void Breathe(const TBreath& breath);
    void FinishPending();

    TData* data_ = nullptr;
    TModuleConfig copy_;
    TPacing pacing_;
    bool busy_ = false;
    // "Ok", or closing, asked for while a sequence ran; the first request wins.
    enum class Pending { None, Ok, Close };
    Pending pending_ = Pending::None;
    int pendingResult_ = 0;
    QVBoxLayout* content_ = nullptr;
    TStatusBar* statusBar_ = nullptr;
    TStaleInput* staleInput_ = nullptr;
};

} // namespace dx
