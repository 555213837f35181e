// "Sériové porty": the serial devices present, what the system knows about each, and
// whether it can be used now; choosing one gives its COM number (a new one, linked in
// the ports folder, for a device without any). The list follows adapters plugged in
// or pulled out while it is open.
#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QString>
#include <vector>

#include "SerialPortList.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace dx {

class TFormPorty : public QDialog {
    Q_OBJECT
  public:
    explicit TFormPorty(QWidget* owner = nullptr,
                        const dxports::ListOptions& options = dxports::ListOptions());

    // The COM number of the chosen device, once the dialog was accepted; 0 before.
    unsigned ChosenNumber() const { return chosen_; }

    // "Obnovit": lists the devices again; the selection stays on its device.
    void ButtonRefreshClick();
    // "Vybrat" (or a double click): gives the selected device its COM number.
    void ButtonChooseClick();

    // The device file of a row; the rows in the order shown.
    QString DeviceOfRow(int row) const;
    int RowOfDevice(const QString& device) const;

    QTableWidget* TablePorts;
    QLabel* LabelStatus;
    QPushButton* ButtonRefresh;
    QPushButton* ButtonChoose;
    QPushButton* ButtonCancel;
    QTimer* TimerRefresh; // while shown: the list follows plugging and unplugging

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // Lists again at once and redraws.
    void Refresh();
    // The timer's look: lists in the background, so that a slow look at every
    // process never stops the window, and redraws only when something changed.
    void RefreshInBackground();
    void Show(std::vector<dxports::SerialPort> ports, bool always);
    void Fill();

    dxports::ListOptions options_;
    std::vector<dxports::SerialPort> ports_;
    QStringList shown_; // one line per row as last drawn, to see a change
    QFutureWatcher<std::vector<dxports::SerialPort>> background_;
    unsigned chosen_ = 0;
};

} // namespace dx
