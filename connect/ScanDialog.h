// " Vyhledání modulů": the bus scan for the line chosen in the connection dialog, with
// the address range, the speeds (and for Modbus RTU the parities) to try, the wait for a
// silent address, progress, a stop, and the table of modules that answered. The scan
// runs on a thread of its own and owns the line until it ends.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <atomic>
#include <optional>
#include <thread>

#include "Dekl.h"
#include "Link.h"
#include "Scan.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace dx {

class TFormPripojeni;

// The line the connection dialog's fields describe, as the scan opens it; nullopt and
// the message the connection dialog would show when a field cannot be used.
std::optional<ops::ConnectionSpec> ScanSpecOfForm(const TFormPripojeni& form, QString& message);

class ScanDialog : public QDialog {
    Q_OBJECT
  public:
    // Takes the interface kind, its parameters, the speed and the parity from the
    // connection dialog's fields as they stand, and its record: a connection the record
    // holds open is closed when a scan starts, because the scan needs the line.
    explicit ScanDialog(TFormPripojeni& connection);
    ~ScanDialog() override;

    // "Spustit", "Zastavit", "Použít", "Zavřít".
    void ButtonStartClick();
    void ButtonStopClick();
    void ButtonUseClick();
    void ButtonCloseClick();
    // "Přehled linky…": the modules found, live, in the line overview; "Připojit" there
    // does what "Použít" and the connection's initialisation do, and closes the scan.
    void ButtonOverviewClick();

    bool Running() const { return worker_.joinable(); }
    // The module chosen with "Použít", Enter on its row or a double-click.
    const std::optional<ops::ScanHit>& Chosen() const { return chosen_; }
    // True when starting the scan closed the program's open connection.
    bool ClosedConnection() const { return closedConnection_; }

    QLabel* LabelLine;
    QSpinBox* SpinFrom;
    QSpinBox* SpinTo;
    QLabel* LabelSpeeds;
    std::array<QCheckBox*, 9> CheckSpeed{};
    QPushButton* ButtonAllSpeeds;
    QCheckBox* CheckFirstSpeed; // stop after the first speed where anything answers
    QLabel* LabelLanNote;       // the LAN converter: addresses only
    QLabel* LabelParity;
    std::array<QCheckBox*, 3> CheckParity{};
    QSpinBox* SpinWait; // 0 shows "podle rychlosti"
    QLabel* LabelWaitHint;
    QCheckBox* CheckConfirm; // the confirming pass: silent addresses asked once more
    QPushButton* ButtonStart;
    QPushButton* ButtonStop;
    QProgressBar* ProgressScan;
    QLabel* LabelCurrent;
    QLabel* LabelTime;
    QTableWidget* TableFound;
    QLabel* LabelStatus;
    QPushButton* ButtonUse;
    QPushButton* ButtonClose;
    QPushButton* ButtonOverview;

    // "Zavřít", Escape and the close box: a running scan is stopped first.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate();
    void ShowWaitHint();
    void ShowRunning(bool running);
    void OnStep(const ops::ScanProgress& p);
    void OnFound(const ops::ScanHit& hit);
    void OnUnidentified(const ops::ScanUnidentified& row);
    // The settings the scan closed, back when the scan could not open its line.
    bool ReopenConnection();
    void OnFinished(const ops::ScanResult& result);
    void UseRow(int row);
    // The modules found, as the overview takes them.
    std::vector<ops::ScanHit> Hits() const;
    // Keeps the addresses of the modules found in the settings file (dx61x overview and
    // the overview window take them).
    void RememberScan(const ops::ScanResult& result);
    // Asks the scan to stop and waits for it: at most one exchange.
    void StopAndWait();

    TFormPripojeni& connection_;
    TData* data_;
    std::optional<ops::ConnectionSpec> spec_;
    QString specMessage_;
    QString note_; // said before every outcome: the open connection was closed
    bool modbus_ = false;
    bool lan_ = false; // the LAN converter: one pass, addresses only
    bool closedConnection_ = false;
    std::vector<std::optional<ops::ScanHit>> rows_; // the table's rows; none: unidentified
    std::optional<ops::ScanHit> chosen_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

} // namespace dx
