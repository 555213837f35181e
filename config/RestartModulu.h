// The restart dialog: asks for confirmation, then tells the module to restart.
#pragma once

#include <QDialog>

#include "Dekl.h"
#include "QueuedInput.h"
#include "StatusPanels.h"

namespace dx {

inline constexpr const char* kRestartedText = QT_TRANSLATE_NOOP("dx", " Modul restartován.");

class TFormRestartModulu : public QDialog {
    Q_OBJECT
  public:
    explicit TFormRestartModulu(QWidget* owner = nullptr);
    void SetData(TData* record) { data_ = record; }
    QString StatusText() const { return statusBar_->PanelText(0); }

    void Button1Click(); // "Restartovat": one restart request
    void Button2Click(); // "Cancel"

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowStatus(const QString& text) { statusBar_->SetPanelText(0, text); }

    TData* data_ = nullptr;
    TStatusBar* statusBar_ = nullptr;
    bool busy_ = false; // a restart request is on its way
    TStaleInput* staleInput_ = nullptr;
};

} // namespace dx
