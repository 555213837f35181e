// " Přehled linky": every module of a line in one table, live. The modules are polled in
// turn on a thread of their own (one transaction at a time, the window never waits for
// the line); a failing module's row turns red at once and says since when. Rows can be
// added (an address or a range) and removed, and the list is kept in the settings file.
// "Připojit" (or a double click) makes the chosen module the program's connected one;
// "Uložit konfigurace…" saves every module's configuration into a folder, off the
// window's thread, with progress, a stop and a summary.
#pragma once

#include <QDialog>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "Dekl.h"
#include "LineBackup.h"
#include "Link.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

namespace dx {

class BackgroundWork;
class OverviewModel;
class OverviewPoller;

// What the window works on.
struct OverviewLine {
    // The program's record: its open connection is the line when there is one.
    TData* data = nullptr;
    // Else the line is opened from this; empty: from the record's settings.
    std::optional<ops::ConnectionSpec> spec;
    // Where the row list is kept; empty: nowhere.
    std::filesystem::path settingsFile;
    // The rows; empty: the settings file's list, else the addresses of the last scan.
    std::vector<uint8_t> addresses;
    // Makes the module at this address the program's connected module, as the
    // connection dialog's initialisation does; gives "" when connected, else why not.
    std::function<QString(uint8_t address)> connect;
};

class LineOverviewWindow : public QDialog {
    Q_OBJECT
  public:
    explicit LineOverviewWindow(OverviewLine line, QWidget* owner = nullptr);
    ~LineOverviewWindow() override;

    // "Přidat": the addresses of the field ("5", "1-16", "1-4, 9").
    void ButtonAddClick();
    // "Odebrat": the selected rows.
    void ButtonRemoveClick();
    // "Připojit": the selected row (the current one).
    void ButtonConnectClick();
    void ConnectRow(int viewRow);
    // "Uložit konfigurace…": asks for the folder, then StartBackup.
    void ButtonBackupClick();
    void StartBackup(const QString& folder);
    void ButtonStopBackupClick();

    // The rows' addresses in the order polled.
    std::vector<uint8_t> Addresses() const { return addresses_; }
    // "Připojit" made a connection (the window then closes).
    bool ConnectedModule() const { return connected_; }
    bool BackupRunning() const;
    // The last backup's report.
    const ops::BackupReport& LastBackup() const { return backupReport_; }
    // The line could be had: the poll runs (or waits for the line while it is lent).
    bool Polling() const;

    QTableView* TableOverview;
    QComboBox* ComboInterval;
    QLabel* LabelRound;
    QLineEdit* EditAddresses;
    QPushButton* ButtonAdd;
    QPushButton* ButtonRemove;
    QPushButton* ButtonConnect;
    QPushButton* ButtonBackup;
    QPushButton* ButtonStopBackup;
    QProgressBar* ProgressBackup;
    QLabel* LabelStatus;
    QPushButton* ButtonClose;

    OverviewModel* Model() const { return model_; }
    // Ends the poll and leaves the rows as they stand (the guide's pictures).
    void StopPolling();
    QSortFilterProxyModel* SortedModel() const { return sorted_; }

    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void FormCreate();
    bool OpenLine();
    void CloseOwnLine();
    void ShowRows();
    void ShowBusy(bool busy);
    void SetAddresses(std::vector<uint8_t> addresses);
    // Runs `then` on the window's thread once the poll has let go of the line.
    void WithLine(std::function<void()> then);
    void OnPaused();
    void OnBackupFinished();
    void Shutdown();

    OverviewLine line_;
    ops::Link link_;
    bool ownLink_ = false;
    bool lineOpen_ = false;
    bool connected_ = false;
    bool shutDown_ = false;
    std::vector<uint8_t> addresses_;
    OverviewModel* model_;
    QSortFilterProxyModel* sorted_;
    OverviewPoller* poller_;
    BackgroundWork* backup_;
    std::function<void()> onPaused_;
    QTimer* refresh_ = nullptr;
    bool fitted_ = false;     // the columns fitted once every row was shown
    size_t failingShown_ = 0; // failing rows when the columns were fitted last
    std::atomic<bool> backupStop_{false};
    ops::BackupReport backupReport_;
};

} // namespace dx
