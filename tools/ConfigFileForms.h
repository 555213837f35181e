// The two windows of configuration files: save the connected module's whole
// configuration into a file, and compare a file with the connected module and write
// what differs. Both read and write off the user-interface thread, with progress and a
// stop, and hold the line while they do.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "BackgroundWork.h"
#include "ConfigFile.h"
#include "Dekl.h"
#include "StatusPanels.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace dx {

inline constexpr const char* kConfigFileFilter =
    QT_TRANSLATE_NOOP("dx::ConfigFileForms", "Konfigurace modulu (*.dxcfg);;Všechny soubory (*)");
inline constexpr const char* kConfigFileSuffix = "dxcfg";

// The file dialog of these windows (Qt's own, so that it looks the same everywhere);
// an empty text when the user cancelled.
QString ChooseConfigFile(QWidget* owner, bool forSaving);

class TFormUlozKonfiguraci : public QDialog {
    Q_OBJECT
  public:
    explicit TFormUlozKonfiguraci(QWidget* owner = nullptr);
    void SetData(TData* record) { data_ = record; }
    QString StatusText() const { return statusBar_->PanelText(0); }
    bool Busy() const { return work_.Running(); }

    // "Uložit do souboru…": reads every group from the module, then asks for the file.
    void ButtonSaveClick();
    void ButtonStopClick() { work_.RequestStop(); }
    // Writes what was read into the file.
    void SaveTo(const QString& path);

    void done(int result) override;

  private:
    void Finished();
    void ShowStatus(const QString& text) { statusBar_->SetPanelText(0, text); }

    TData* data_ = nullptr;
    BackgroundWork work_;
    // Filled by the work, looked at once it has finished.
    TModuleConfig read_;
    ops::Identity identity_;
    ops::ReadResult result_;
    ops::Outcome identified_;

    QLineEdit* note_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* stop_ = nullptr;
    TStatusBar* statusBar_ = nullptr;
};

class TFormNahrajKonfiguraci : public QDialog {
    Q_OBJECT
  public:
    explicit TFormNahrajKonfiguraci(QWidget* owner = nullptr);
    void SetData(TData* record) { data_ = record; }
    QString StatusText() const { return statusBar_->PanelText(0); }
    bool Busy() const { return work_.Running(); }

    // Reads and checks the file, then reads the module and shows the comparison.
    void OpenFile(const QString& path);
    void ButtonOpenClick();  // "Otevřít soubor…"
    void ButtonWriteClick(); // "Zapsat": what differs, each register read back
    void ButtonStopClick() { work_.RequestStop(); }

    // What the window now holds (for its tests).
    const std::optional<ops::ConfigFile>& File() const { return file_; }
    const std::vector<ops::SettingRow>& Rows() const { return rows_; }
    std::vector<std::string> Warnings() const;

    void done(int result) override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    enum class Job { None, Read, Write };
    void Finished();
    void ReadModule();
    void ShowTable();
    void FitColumns();
    void ShowStatus(const QString& text) { statusBar_->SetPanelText(0, text); }
    void AfterWrite();
    bool WithCommunication() const;

    TData* data_ = nullptr;
    BackgroundWork work_;
    Job job_ = Job::None;
    std::optional<ops::ConfigFile> file_;
    std::optional<TModuleConfig> module_;
    std::vector<ops::SettingRow> rows_;
    // Filled by the work, looked at once it has finished.
    TModuleConfig read_;
    ops::Identity identity_;
    ops::Outcome outcome_;
    bool stopped_ = false;
    ops::WriteReport report_;

    QLabel* fileLabel_ = nullptr;
    QLabel* warnings_ = nullptr;
    QTableWidget* table_ = nullptr;
    QCheckBox* communication_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* write_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPlainTextEdit* report_text_ = nullptr;
    TStatusBar* statusBar_ = nullptr;
};

} // namespace dx
