/*
 * Polls a list of module addresses on one line and shows each module as a row of a sortable table,
 * with controls to edit the list, connect to one module and save every module's configuration.
 * FormCreate builds the widgets, chooses the addresses, opens the line and starts the poller; each
 * change the poller reports arms a short single-shot timer whose timeout calls ShowRows, which
 * takes the poller's snapshot into the model. Actions that need the line to themselves
 * (connecting, the backup) go through WithLine, which pauses the poller and runs the action once
 * the paused signal comes; while one waits in onPaused_, further such actions are refused.
 * Shutdown stops the backup and waits for it, stops the poller and closes a link the window opened
 * itself; it runs once, from the destructor, reject, closeEvent or a successful connect.
 */
#include "LineOverviewWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "AddressList.h"
#include "BackgroundWork.h"
#include "FileDialogFolder.h"
#include "ModuleLink.h"
#include "Named.h"
#include "OverviewModel.h"
#include "OverviewPoller.h"
#include "QtText.h"
#include "SystemErrorTr.h"

namespace dx {
namespace {

// The intervals offered, in ms; the second is the one at the start.
constexpr int kIntervals[] = {250, 500, 1000, 2000, 5000, 10000};
// Index into kIntervals of the starting choice: index 2 starts polling at 1000 ms.
constexpr int kDefaultInterval = 2;
// The longest a change waits before the table shows it.
constexpr int kRefreshMs = 100;

// Under a second the value shows in ms, otherwise in whole seconds by integer division: 250 gives
// "250 ms", 2000 gives "2 s".
QString IntervalText(int ms) {
    return ms < 1000 ? QStringLiteral("%1 ms").arg(ms) : QStringLiteral("%1 s").arg(ms / 1000);
}

} // namespace

// Everything is built in FormCreate; when the line opens there, polling starts before the window
// is shown.
LineOverviewWindow::LineOverviewWindow(OverviewLine line, QWidget* owner)
    : QDialog(owner), line_(std::move(line)) {
    FormCreate();
}

// Shutdown here makes sure the backup thread has ended and the poller stopped before the members
// they use are destroyed.
LineOverviewWindow::~LineOverviewWindow() {
    Shutdown();
}

void LineOverviewWindow::FormCreate() {
    setWindowTitle(tr(" Přehled linky"));
    setObjectName(QStringLiteral("FormPrehledLinky"));
    resize(1100, 520);

    model_ = new OverviewModel(this);
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(model_);
    // Sorting reads the model's Qt::UserRole values, not the displayed text, so the model must
    // supply a sort key there for each column.
    sorted_->setSortRole(Qt::UserRole);
    TableOverview = Named(new QTableView(this), "TableOverview");
    TableOverview->setModel(sorted_);
    TableOverview->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableOverview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableOverview->setSortingEnabled(true);
    TableOverview->sortByColumn(OverviewModel::ColAddress, Qt::AscendingOrder);
    TableOverview->verticalHeader()->hide();
    TableOverview->horizontalHeader()->setStretchLastSection(true);
    // Column widths are fitted to the texts when rows come or go and once the first round
    // has shown every row, not at every change: fitting 40 rows at every poll would cost
    // more than everything else the window does.
    TableOverview->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    auto* intervalLabel = new QLabel(tr("Interval dotazování:"), this);
    ComboInterval = Named(new QComboBox(this), "ComboInterval");
    for (int ms : kIntervals)
        ComboInterval->addItem(IntervalText(ms), ms);
    // Set before the currentIndexChanged connection below, so choosing the default does not call
    // SetInterval on a poller not yet started; Start takes the interval from currentData instead.
    ComboInterval->setCurrentIndex(kDefaultInterval);
    intervalLabel->setBuddy(ComboInterval);
    LabelRound = Named(new QLabel(this), "LabelRound");

    auto* addLabel = new QLabel(tr("Adresy:"), this);
    EditAddresses = Named(new QLineEdit(this), "EditAddresses");
    EditAddresses->setPlaceholderText(tr("např. 5 nebo 1-16 nebo 1-4, 9"));
    addLabel->setBuddy(EditAddresses);
    ButtonAdd = Named(new QPushButton(tr("Přidat"), this), "ButtonAdd");
    ButtonRemove = Named(new QPushButton(tr("Odebrat"), this), "ButtonRemove");
    ButtonConnect = Named(new QPushButton(tr("Připojit"), this), "ButtonConnect");
    ButtonBackup = Named(new QPushButton(tr("Uložit konfigurace…"), this), "ButtonBackup");
    ButtonStopBackup = Named(new QPushButton(tr("Zastavit"), this), "ButtonStopBackup");
    ProgressBackup = Named(new QProgressBar(this), "ProgressBackup");
    ButtonClose = Named(new QPushButton(tr("Zavřít"), this), "ButtonClose");
    LabelStatus = Named(new QLabel(this), "LabelStatus");
    LabelStatus->setWordWrap(true);
    LabelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With autoDefault off, Enter in the address field only adds the addresses through
    // returnPressed and does not also press a dialog button.
    for (QPushButton* b :
         {ButtonAdd, ButtonRemove, ButtonConnect, ButtonBackup, ButtonStopBackup, ButtonClose})
        b->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(intervalLabel);
    top->addWidget(ComboInterval);
    top->addSpacing(16);
    top->addWidget(LabelRound, 1);
    auto* edit = new QHBoxLayout;
    edit->addWidget(addLabel);
    edit->addWidget(EditAddresses, 1);
    edit->addWidget(ButtonAdd);
    edit->addWidget(ButtonRemove);
    auto* backup = new QHBoxLayout;
    backup->addWidget(ButtonBackup);
    backup->addWidget(ProgressBackup, 1);
    backup->addWidget(ButtonStopBackup);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ButtonConnect);
    bottom->addStretch(1);
    bottom->addWidget(ButtonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(TableOverview, 1);
    layout->addLayout(edit);
    layout->addLayout(backup);
    layout->addWidget(LabelStatus);
    layout->addLayout(bottom);
    // The backup controls stay hidden until a backup runs; ShowBusy shows them from then on.
    ProgressBackup->hide();
    ButtonStopBackup->hide();

    poller_ = new OverviewPoller(this);
    backup_ = new BackgroundWork(this);
    // The table is refreshed at most every kRefreshMs, whatever the line's pace.
    refresh_ = new QTimer(this);
    refresh_->setSingleShot(true);
    refresh_->setInterval(kRefreshMs);
    connect(refresh_, &QTimer::timeout, this, &LineOverviewWindow::ShowRows);
    connect(poller_, &OverviewPoller::changed, this, [this] {
        // Starting the timer only when it is idle merges all changes within kRefreshMs into one
        // ShowRows: polls every 250 ms give at most one table update per change, and a burst of
        // changes still gives one.
        if (!refresh_->isActive()) refresh_->start();
    });
    connect(poller_, &OverviewPoller::paused, this, &LineOverviewWindow::OnPaused);
    connect(backup_, &BackgroundWork::progressed, this, [this](int done, int total) {
        // The maximum is renewed at each step because the total arrives with every progress
        // report.
        ProgressBackup->setMaximum(total);
        ProgressBackup->setValue(done);
    });
    connect(backup_, &BackgroundWork::finished, this, &LineOverviewWindow::OnBackupFinished);
    connect(ComboInterval, &QComboBox::currentIndexChanged, this,
            [this] { poller_->SetInterval(ComboInterval->currentData().toInt()); });
    connect(ButtonAdd, &QPushButton::clicked, this, &LineOverviewWindow::ButtonAddClick);
    connect(EditAddresses, &QLineEdit::returnPressed, this, &LineOverviewWindow::ButtonAddClick);
    connect(ButtonRemove, &QPushButton::clicked, this, &LineOverviewWindow::ButtonRemoveClick);
    connect(ButtonConnect, &QPushButton::clicked, this, &LineOverviewWindow::ButtonConnectClick);
    // The double-clicked index is a row of the sorted view; ConnectRow maps it back to the model.
    connect(TableOverview, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { ConnectRow(index.row()); });
    connect(ButtonBackup, &QPushButton::clicked, this, &LineOverviewWindow::ButtonBackupClick);
    connect(ButtonStopBackup, &QPushButton::clicked, this,
            &LineOverviewWindow::ButtonStopBackupClick);
    connect(ButtonClose, &QPushButton::clicked, this, &LineOverviewWindow::reject);
    // Connecting needs the connect callback the caller supplied; without one the button stays off.
    ButtonConnect->setEnabled(static_cast<bool>(line_.connect));

    // The rows: those given (kept as the overview's list), else the overview's list of
    // the settings file, else the addresses of the last scan.
    std::vector<uint8_t> addresses = line_.addresses;
    if (addresses.empty() && !line_.settingsFile.empty()) {
        addresses = ops::LoadLineList(line_.settingsFile, ops::LineList::Overview);
        if (addresses.empty())
            addresses = ops::LoadLineList(line_.settingsFile, ops::LineList::LastScan);
    }
    addresses_ = addresses;
    // The list is written back only when the caller gave it; a list loaded from the settings file
    // is not saved again.
    if (!line_.addresses.empty() && !line_.settingsFile.empty())
        ops::SaveLineList(line_.settingsFile, ops::LineList::Overview, addresses_);
    std::vector<ops::OverviewRow> rows;
    for (uint8_t a : addresses_) {
        ops::OverviewRow row;
        row.address = a;
        rows.push_back(row);
    }
    model_->Update(rows);
    if (addresses_.empty())
        LabelStatus->setText(tr("Přehled nemá žádné moduly: zadejte adresy a klikněte na Přidat, "
                                "nebo nejdříve vyhledejte moduly v dialogu Připojení."));
    LabelRound->setText(tr("Kolo: dosud neproběhlo"));
    // If the line does not open, OpenLine has put the reason in the status and the table keeps its
    // address-only rows.
    if (OpenLine()) poller_->Start(link_, addresses_, ComboInterval->currentData().toInt());
    ShowBusy(false);
}

// A connection already open in line_.data is borrowed with ownLink_ false, so CloseOwnLine leaves
// it open; otherwise a link is opened from the spec, or from the settings when there is no spec,
// and owned. lineOpen_ records the result.
bool LineOverviewWindow::OpenLine() {
    if (ConnectionOpen(line_.data)) {
        link_ = ops::LinkOfData(*line_.data);
        ownLink_ = false;
        lineOpen_ = true;
        return true;
    }
    if (!line_.spec && !line_.data) {
        LabelStatus->setText(tr("Linku nelze otevřít: není určeno připojení."));
        return lineOpen_ = false;
    }
    const ops::ConnectionSpec spec = line_.spec ? *line_.spec : ops::SpecOfSettings(*line_.data);
    if (const ops::Outcome o = ops::OpenLink(spec, link_); !o.ok()) {
        LabelStatus->setText(tr("Linku nelze otevřít: %1").arg(Q(o.text)));
        return lineOpen_ = false;
    }
    ownLink_ = true;
    return lineOpen_ = true;
}

void LineOverviewWindow::CloseOwnLine() {
    if (ownLink_) ops::CloseLink(link_);
    ownLink_ = false;
    lineOpen_ = false;
}

bool LineOverviewWindow::Polling() const {
    return poller_->Running();
}

bool LineOverviewWindow::BackupRunning() const {
    return backup_->Running();
}

void LineOverviewWindow::ShowRows() {
    const OverviewPoller::Snapshot snap = poller_->Take();
    // A different row count means addresses were added or removed.
    const bool otherRows = snap.rows.size() != model_->Rows().size();
    model_->Update(snap.rows);
    const bool allShown = std::all_of(snap.rows.begin(), snap.rows.end(),
                                      [](const ops::OverviewRow& r) { return r.polls > 0; });
    // Refitted too when a module fails or comes back: its state and failure texts change.
    const auto failing = static_cast<size_t>(std::count_if(
        snap.rows.begin(), snap.rows.end(), [](const ops::OverviewRow& r) { return r.failing; }));
    // With 40 rows, the first ShowRows after a full round finds every row polled, fits once and
    // sets fitted_; later ones refit only when the count of rows or of failing modules changes. An
    // added row has no polls yet, so fitted_ drops to false and a refit follows once it has been
    // polled too.
    if (otherRows || (allShown && !fitted_) || failing != failingShown_) {
        TableOverview->resizeColumnsToContents();
        fitted_ = allShown;
        failingShown_ = failing;
    }
    // The round's count is divided by 1000 and printed with one decimal as ms: 12345 shows as
    // "12.3".
    if (snap.rounds > 0)
        LabelRound->setText(tr("Kolo: %1 ms, modulů %2")
                                .arg(QString::number(snap.round.count() / 1000.0, 'f', 1))
                                .arg(snap.rows.size()));
}

// busy disables the editing and action buttons; the stop button and progress bar follow whether
// the backup runs, whatever busy says, and Backup also needs an open line.
void LineOverviewWindow::ShowBusy(bool busy) {
    const bool backup = backup_->Running();
    ButtonAdd->setEnabled(!busy);
    ButtonRemove->setEnabled(!busy);
    ButtonConnect->setEnabled(!busy && static_cast<bool>(line_.connect));
    ButtonBackup->setEnabled(!busy && lineOpen_);
    ButtonStopBackup->setVisible(backup);
    ButtonStopBackup->setEnabled(backup);
    ProgressBackup->setVisible(backup);
}

void LineOverviewWindow::SetAddresses(std::vector<uint8_t> addresses) {
    addresses_ = std::move(addresses);
    // A running poller takes the new list and its rows arrive through ShowRows; otherwise the rows
    // are rebuilt here holding only their addresses.
    if (poller_->Running()) {
        poller_->SetAddresses(addresses_);
    } else {
        std::vector<ops::OverviewRow> rows;
        for (uint8_t a : addresses_) {
            ops::OverviewRow row;
            row.address = a;
            rows.push_back(row);
        }
        model_->Update(rows);
    }
    // Without a settings file the list lives only as long as the window.
    if (line_.settingsFile.empty()) return;
    if (const std::error_code ec =
            ops::SaveLineList(line_.settingsFile, ops::LineList::Overview, addresses_))
        LabelStatus->setText(
            tr("Seznam adres nelze uložit do souboru nastavení: %1").arg(Q(SystemErrorTr(ec))));
}

void LineOverviewWindow::ButtonAddClick() {
    std::string why;
    // The parse gives no value on bad input, with the reason in why.
    const auto added = ops::ParseAddressList(S(EditAddresses->text()), why);
    if (!added) {
        LabelStatus->setText(tr("Adresy nelze přidat: %1").arg(Q(why)));
        return;
    }
    std::vector<uint8_t> list = addresses_;
    for (uint8_t a : *added)
        if (std::find(list.begin(), list.end(), a) == list.end()) list.push_back(a);
    // New addresses are merged without duplicates and sorted: {3, 9} plus "1-4" gives {1, 2, 3, 4,
    // 9}. The field is cleared only on success, so a mistyped entry stays to be corrected.
    std::sort(list.begin(), list.end());
    EditAddresses->clear();
    LabelStatus->clear();
    SetAddresses(std::move(list));
}

void LineOverviewWindow::ButtonRemoveClick() {
    std::vector<uint8_t> gone;
    // Selected rows are rows of the sorted view, so each is mapped through the proxy before the
    // model gives its address; a negative address is skipped.
    for (const QModelIndex& index : TableOverview->selectionModel()->selectedRows())
        if (const int a = model_->AddressOf(sorted_->mapToSource(index).row()); a >= 0)
            gone.push_back(static_cast<uint8_t>(a));
    if (gone.empty()) return;
    std::vector<uint8_t> list;
    for (uint8_t a : addresses_)
        if (std::find(gone.begin(), gone.end(), a) == gone.end()) list.push_back(a);
    SetAddresses(std::move(list));
}

void LineOverviewWindow::ButtonConnectClick() {
    const QModelIndex current = TableOverview->currentIndex();
    const auto selected = TableOverview->selectionModel()->selectedRows();
    // The first selected row wins over the current index.
    ConnectRow(!selected.isEmpty() ? selected.front().row() : current.row());
}

// The action runs at once when the poller is not running or already paused; otherwise it waits in
// onPaused_ until OnPaused. Callers check onPaused_ first, so one waits at a time.
void LineOverviewWindow::WithLine(std::function<void()> then) {
    if (!poller_->Running() || poller_->Paused()) {
        then();
        return;
    }
    onPaused_ = std::move(then);
    poller_->Pause();
}

void LineOverviewWindow::OnPaused() {
    if (!onPaused_) return;
    // Moving the action out and clearing onPaused_ before running it lets a later paused signal
    // find nothing to repeat, and lets the action itself arrange another.
    auto then = std::move(onPaused_);
    onPaused_ = nullptr;
    then();
}

void LineOverviewWindow::ConnectRow(int viewRow) {
    // Refused while another action waits for the pause or a backup runs, since both need the
    // paused line.
    if (!line_.connect || onPaused_ || backup_->Running()) return;
    const int address = model_->AddressOf(sorted_->mapToSource(sorted_->index(viewRow, 0)).row());
    if (address < 0) return;
    ShowBusy(true);
    LabelStatus->setText(tr("Připojuje se modul na adrese %1…").arg(address));
    WithLine([this, address] {
        // The connection opens the line afresh: the overview's own goes first.
        CloseOwnLine();
        const QString why = line_.connect(static_cast<uint8_t>(address));
        // An empty text means the connection succeeded: the window shuts down and is accepted,
        // with connected_ recording the outcome.
        if (why.isEmpty()) {
            connected_ = true;
            Shutdown();
            accept();
            return;
        }
        LabelStatus->setText(why);
        // On failure the line is reopened and the paused poller resumes on the new link, or starts
        // if it never ran.
        if (OpenLine()) {
            if (poller_->Running())
                poller_->Resume(link_);
            else
                poller_->Start(link_, addresses_, ComboInterval->currentData().toInt());
        }
        ShowBusy(false);
    });
}

void LineOverviewWindow::ButtonBackupClick() {
    QFileDialog dialog(this, tr("Složka pro konfigurace modulů"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    const QString folder = RunFileDialog(dialog);
    // An empty folder means the dialog was cancelled.
    if (!folder.isEmpty()) StartBackup(folder);
}

void LineOverviewWindow::StartBackup(const QString& folder) {
    if (folder.isEmpty() || backup_->Running() || onPaused_ || !lineOpen_) return;
    if (addresses_.empty()) {
        LabelStatus->setText(tr("Přehled nemá žádné moduly k uložení."));
        return;
    }
    // Each backup starts with a cleared stop flag and an empty report.
    backupStop_ = false;
    backupReport_ = {};
    ShowBusy(true);
    LabelStatus->setText(tr("Ukládají se konfigurace modulů do složky %1…").arg(folder));
    WithLine([this, folder] {
        // The background task captures copies of the link, the addresses and the path, fixed at
        // the moment the backup starts.
        const ops::Link link = link_;
        const std::vector<uint8_t> addresses = addresses_;
        const std::filesystem::path path = S(folder);
        ProgressBackup->setRange(0, static_cast<int>(addresses.size()));
        ProgressBackup->setValue(0);
        backup_->Start([this, link, addresses, path](const ops::Progress& progress) {
            // backupReport_ is written on the worker thread and read only in OnBackupFinished; the
            // stop predicate polls the atomic backupStop_, and each step's result from progress is
            // passed back to BackupLine.
            backupReport_ = ops::BackupLine(
                link, addresses, path, std::string(), [this] { return backupStop_.load(); },
                [&progress](size_t done, size_t total, const ops::BackupEntry&) {
                    return progress(done, total);
                });
        });
        // Called again because the backup only runs now: the call before it found none running and
        // left the stop button and progress bar hidden.
        ShowBusy(true);
    });
}

void LineOverviewWindow::ButtonStopBackupClick() {
    // Sets both the flag BackupLine polls and the worker's own stop request.
    backupStop_ = true;
    backup_->RequestStop();
}

void LineOverviewWindow::OnBackupFinished() {
    // The summary is followed by one line for each module that was not saved.
    QString text = Q(ops::BackupSummary(backupReport_, addresses_.size()));
    for (const ops::BackupEntry& e : backupReport_.modules)
        if (!e.saved) text += "\n" + Q(ops::BackupEntryText(e));
    LabelStatus->setText(text);
    // The poller stayed paused through the backup and resumes on the same link.
    if (poller_->Running()) poller_->Resume(link_);
    ShowBusy(false);
}

void LineOverviewWindow::StopPolling() {
    poller_->Stop();
}

// The backup is stopped and waited for before the poller stops and the link closes, since the
// backup uses that link; shutDown_ makes later calls do nothing.
void LineOverviewWindow::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    backupStop_ = true;
    backup_->RequestStop();
    backup_->Wait();
    poller_->Stop();
    CloseOwnLine();
}

// Closing by the button or by Escape stops the work before the dialog closes.
void LineOverviewWindow::reject() {
    Shutdown();
    QDialog::reject();
}

void LineOverviewWindow::closeEvent(QCloseEvent* event) {
    Shutdown();
    QDialog::closeEvent(event);
}

} // namespace dx
