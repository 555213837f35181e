/*
 * Shows the serial ports found by dxports::ListSerialPorts as a read-only table, one row per port.
 * The list is read at once when the dialog is built and when the refresh button is pressed, and
 * each second by a background look while the dialog is visible; a background result redraws only
 * when the row texts differ from those last drawn. Every redraw puts the selection back on the
 * same device. Choosing asks dxports::ChooseComNumber for the selected port and either accepts
 * with its number or shows its error.
 */
#include "PortListDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "Named.h"
#include "QtText.h"
#include "Tr.h"

namespace dx {
namespace {

// Plugging an adapter in shows up within this time.
constexpr int kRefreshMs = 1000;

// Must follow the order of kHeaders and of the cells CellsOf returns; DeviceOfRow finds a row's
// device through ColDevice.
enum Column { ColCom, ColStable, ColDevice, ColVendor, ColProduct, ColSerial, ColDriver, ColState };
// QT_TRANSLATE_NOOP only marks these texts for the TFormPorty translation context; the constructor
// passes each one through tr at run time.
const QStringList kHeaders = {"COM",
                              QT_TRANSLATE_NOOP("dx::TFormPorty", "Stálý název"),
                              QT_TRANSLATE_NOOP("dx::TFormPorty", "Zařízení"),
                              QT_TRANSLATE_NOOP("dx::TFormPorty", "Výrobce"),
                              QT_TRANSLATE_NOOP("dx::TFormPorty", "Výrobek"),
                              QT_TRANSLATE_NOOP("dx::TFormPorty", "Sériové číslo"),
                              QT_TRANSLATE_NOOP("dx::TFormPorty", "Ovladač"),
                              QT_TRANSLATE_NOOP("dx::TFormPorty", "Stav")};

// Builds one row's texts in column order. Show compares these texts to detect a change, so any
// value shown must come from here. Every linked number is listed: {3, 7} gives "COM3, COM7".
QStringList CellsOf(const dxports::SerialPort& port) {
    QStringList numbers;
    for (const unsigned n : port.linkedNumbers)
        numbers << QString("COM%1").arg(n);
    // Without linked numbers, a nonzero scheme number stands in; with neither, the cell stays
    // empty.
    if (numbers.isEmpty() && port.schemeNumber) numbers << QString("COM%1").arg(port.schemeNumber);
    return {numbers.join(", "),      Q(port.StableName()),
            Q(port.device.string()), Q(port.vendor),
            Q(port.product),         Q(port.serial),
            Q(port.driver),          Q(dxports::StateText(port, &Tr))};
}

} // namespace

TFormPorty::TFormPorty(QWidget* owner, const dxports::ListOptions& options)
    : QDialog(owner), options_(options) {
    setWindowTitle(tr("Sériové porty"));

    TablePorts = Named(new QTableWidget(0, static_cast<int>(kHeaders.size()), this), "TablePorts");
    TablePorts->setAccessibleName(tr("Sériové porty"));
    QStringList headers;
    for (const QString& header : kHeaders)
        headers << tr(header.toUtf8().constData());
    TablePorts->setHorizontalHeaderLabels(headers);
    TablePorts->setSelectionBehavior(QAbstractItemView::SelectRows);
    TablePorts->setSelectionMode(QAbstractItemView::SingleSelection);
    TablePorts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TablePorts->verticalHeader()->hide();
    TablePorts->horizontalHeader()->setStretchLastSection(true);
    TablePorts->setMinimumSize(900, 220);

    LabelStatus = Named(new QLabel(this), "LabelStatus");
    LabelStatus->setWordWrap(true);
    ButtonRefresh = Named(new QPushButton(tr("Obnovit"), this), "ButtonRefresh");
    ButtonChoose = Named(new QPushButton(tr("Vybrat"), this), "ButtonChoose");
    ButtonCancel = Named(new QPushButton(tr("Zrušit"), this), "ButtonCancel");
    // With auto-default off on every button, Enter goes to the default button, so Enter chooses,
    // just like a double click.
    for (QPushButton* b : {ButtonRefresh, ButtonChoose, ButtonCancel})
        b->setAutoDefault(false);
    ButtonChoose->setDefault(true);

    TimerRefresh = Named(new QTimer(this), "TimerRefresh");
    // Only showEvent and hideEvent start and stop it, so no background look starts while the
    // dialog is hidden.
    TimerRefresh->setInterval(kRefreshMs);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonRefresh);
    buttons->addStretch(1);
    buttons->addWidget(ButtonChoose);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TablePorts);
    layout->addWidget(LabelStatus);
    layout->addLayout(buttons);

    connect(ButtonRefresh, &QPushButton::clicked, this, &TFormPorty::ButtonRefreshClick);
    connect(ButtonChoose, &QPushButton::clicked, this, &TFormPorty::ButtonChooseClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(TablePorts, &QTableWidget::cellDoubleClicked, this, &TFormPorty::ButtonChooseClick);
    connect(TablePorts, &QTableWidget::itemSelectionChanged, this,
            [this] { ButtonChoose->setEnabled(!TablePorts->selectedItems().isEmpty()); });
    connect(TimerRefresh, &QTimer::timeout, this, &TFormPorty::RefreshInBackground);
    connect(&background_, &QFutureWatcher<std::vector<dxports::SerialPort>>::finished, this,
            [this] {
                // A refresh by hand meanwhile has shown a newer list already.
                if (!background_.isCanceled()) Show(background_.result(), false);
            });

    // Lists synchronously, so the table is already filled when the dialog first appears.
    Refresh();
}

void TFormPorty::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    TimerRefresh->start();
}

// Stopping the timer does not end a look already running; its finished handler may still redraw
// the hidden table.
void TFormPorty::hideEvent(QHideEvent* event) {
    TimerRefresh->stop();
    QDialog::hideEvent(event);
}

void TFormPorty::ButtonRefreshClick() {
    // Clears a message left by an earlier choice; Refresh itself keeps it, so an error from
    // ButtonChooseClick stays visible.
    LabelStatus->clear();
    Refresh();
}

void TFormPorty::Refresh() {
    // Marks a running background look as cancelled so the finished handler drops its older result.
    // The list is then read on the GUI thread and always redrawn.
    background_.cancel();
    Show(dxports::ListSerialPorts(options_), true);
}

void TFormPorty::RefreshInBackground() {
    // At most one background look at a time: a tick that comes while one runs is skipped, not
    // queued.
    if (background_.isRunning()) return;
    background_.setFuture(
        QtConcurrent::run([options = options_] { return dxports::ListSerialPorts(options); }));
}

void TFormPorty::Show(std::vector<dxports::SerialPort> ports, bool always) {
    QStringList lines;
    for (const auto& port : ports)
        lines << CellsOf(port).join('\t');
    // ports_ is replaced even when nothing is redrawn. Equal row texts mean the table still shows
    // the same values, and choosing then uses the newest entries.
    ports_ = std::move(ports);
    if (!always && lines == shown_) return;
    shown_ = lines;
    Fill();
}

void TFormPorty::Fill() {
    // Only a row the user selected is kept: the current row alone (Qt gives the table
    // one as it gets focus) selects nothing, and a refresh must not select by itself.
    const bool selected = TablePorts->selectionModel()->hasSelection();
    // The device text identifies the row across redraws, because rows shift when ports come or go.
    const QString keep = selected ? DeviceOfRow(TablePorts->currentRow()) : QString();
    TablePorts->setRowCount(static_cast<int>(ports_.size()));
    for (int row = 0; row < TablePorts->rowCount(); ++row) {
        const QStringList cells = CellsOf(ports_[static_cast<size_t>(row)]);
        for (int col = 0; col < cells.size(); ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            item->setToolTip(cells[col]);
            TablePorts->setItem(row, col, item);
        }
    }
    // Every column but the last fits its contents; the last keeps filling the rest.
    for (int col = 0; col + 1 < TablePorts->columnCount(); ++col)
        TablePorts->resizeColumnToContents(col);
    // When the kept device is gone, or nothing was selected, the selection is cleared and choosing
    // is disabled.
    const int again = keep.isEmpty() ? -1 : RowOfDevice(keep);
    if (again >= 0)
        TablePorts->selectRow(again);
    else
        TablePorts->clearSelection();
    ButtonChoose->setEnabled(again >= 0);
    // Only this message is cleared when ports appear again, so an error set by ButtonChooseClick
    // survives later redraws.
    const QString none = tr("Nenalezen žádný sériový port.");
    if (ports_.empty())
        LabelStatus->setText(none);
    else if (LabelStatus->text() == none)
        LabelStatus->clear();
}

QString TFormPorty::DeviceOfRow(int row) const {
    const QTableWidgetItem* item = TablePorts->item(row, ColDevice);
    // A row without an item, or one out of range, gives an empty string.
    return item ? item->text() : QString();
}

int TFormPorty::RowOfDevice(const QString& device) const {
    for (int row = 0; row < TablePorts->rowCount(); ++row)
        if (DeviceOfRow(row) == device) return row;
    return -1;
}

void TFormPorty::ButtonChooseClick() {
    // The current row alone is not enough: it must lie within ports_ and the table must have a
    // selection, the same rule Fill keeps.
    const int row = TablePorts->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= ports_.size() ||
        TablePorts->selectedItems().isEmpty()) {
        LabelStatus->setText(tr("Vyberte port v seznamu."));
        return;
    }
    // Row n was built from ports_[n] in Fill, so the row indexes ports_ directly.
    const dxports::Choice choice = dxports::ChooseComNumber(ports_[static_cast<size_t>(row)], &Tr);
    if (!choice.number) {
        LabelStatus->setText(Q(choice.error));
        // A failed choice may mean the ports changed, so they are read again at once; Fill leaves
        // the error text in place.
        Refresh();
        return;
    }
    // Set before accept, so ChosenNumber already holds it once the dialog has closed.
    chosen_ = choice.number;
    accept();
}

} // namespace dx
