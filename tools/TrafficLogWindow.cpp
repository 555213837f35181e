#include "TrafficLogWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "AtomicFile.h"
#include "FileDialogFolder.h"
#include "QtText.h"
#include "SystemErrorTr.h"
#include "Tr.h"

namespace dx {
namespace {

constexpr const char* kTitle = QT_TRANSLATE_NOOP("dx::TrafficLogWindow", "Záznam komunikace");
constexpr int kRefreshMs = 250;
// The widest a column grows to fit its texts, in the order of kColumnTitles; a longer
// text ends in "…" and is whole in its tooltip. The last column takes what is left.
constexpr int kMaxColumnWidths[ColCount] = {110, 230, 60,  220, 120, 340, 120,
                                            90,  260, 300, 90,  300, 420};
// Rows looked at when the columns are sized, once, to their content.
constexpr int kRowsForWidths = 200;
const QColor kFailedBackground(255, 222, 222);
const QColor kFailedText(150, 0, 0);

std::filesystem::path LocalPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

// ---- the table model ----

TrafficTableModel::TrafficTableModel(const TrafficRecorder& recorder, QObject* parent)
    : QAbstractTableModel(parent), recorder_(recorder) {
    std::tie(first_, end_) = recorder_.Range();
}

int TrafficTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(end_ - first_);
}

int TrafficTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColCount;
}

bool TrafficTableModel::Fetch(int row) const {
    const uint64_t seq = SeqOf(row);
    if (seq != cachedSeq_) {
        cachedSeq_ = seq;
        if (frozen_) {
            cachedOk_ = row >= 0 && static_cast<size_t>(row) < snapshot_.size();
            if (cachedOk_) cached_ = snapshot_[static_cast<size_t>(row)];
        } else {
            cachedOk_ = recorder_.Row(seq, cached_);
        }
        cachedStatus_ = cachedOk_ ? Q(recorder_.StatusTextOf(cached_)) : QString();
    }
    return cachedOk_;
}

const TransactionRecord* TrafficTableModel::Record(int row) const {
    if (frozen_)
        return row >= 0 && static_cast<size_t>(row) < snapshot_.size()
                   ? &snapshot_[static_cast<size_t>(row)]
                   : nullptr;
    return Fetch(row) ? &cached_ : nullptr;
}

int TrafficTableModel::RowOf(uint64_t seq) const {
    return seq >= first_ && seq < end_ ? static_cast<int>(seq - first_) : -1;
}

bool TrafficTableModel::IsError(int row) const {
    const TransactionRecord* r = Record(row);
    return r && r->statusWord != 0;
}

QVariant TrafficTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || !Fetch(index.row())) return {};
    const bool failed = cached_.statusWord != 0;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return Q(ColumnText(cached_, index.column(), S(cachedStatus_)));
    case Qt::BackgroundRole:
        return failed ? QVariant(kFailedBackground) : QVariant();
    case Qt::ForegroundRole:
        return failed ? QVariant(kFailedText) : QVariant();
    default:
        return {};
    }
}

QVariant TrafficTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColCount)
        return {};
    return QString::fromUtf8(Tr("dx::TrafficLog", kColumnTitles[section]));
}

QStringList TrafficTableModel::RowTexts(int row) const {
    QStringList texts;
    if (!Fetch(row)) return texts;
    for (int c = 0; c < ColCount; ++c)
        texts << Q(ColumnText(cached_, c, S(cachedStatus_)));
    return texts;
}

void TrafficTableModel::DropOlderThan(uint64_t first) {
    const uint64_t gone = std::min(first, end_) - first_;
    if (gone == 0) return;
    beginRemoveRows({}, 0, static_cast<int>(gone - 1));
    first_ += gone;
    endRemoveRows();
}

void TrafficTableModel::Refresh() {
    if (frozen_) return;
    const auto [first, end] = recorder_.Range();
    if (first < first_ || end < end_) { // cleared under us
        Reset();
        return;
    }
    // The rows the ring gave up go from the top first, then the new ones come in.
    DropOlderThan(first);
    if (first > first_) { // even the new rows began to go before we saw them
        Reset();
        return;
    }
    if (end > end_) {
        beginInsertRows({}, rowCount(), static_cast<int>(end - first_ - 1));
        end_ = end;
        endInsertRows();
    }
    cachedSeq_ = 0;
}

void TrafficTableModel::Reset() {
    beginResetModel();
    frozen_ = false;
    snapshot_ = {}; // its memory too
    std::tie(first_, end_) = recorder_.Range();
    cachedSeq_ = 0;
    endResetModel();
}

void TrafficTableModel::Freeze() {
    if (frozen_) return;
    Refresh();
    // One copy under the recorder's lock; rows that went meanwhile leave the top.
    std::vector<TransactionRecord> rows;
    const uint64_t held = recorder_.Rows(first_, end_, rows);
    DropOlderThan(held);
    if (rows.size() != end_ - first_) { // cleared under us
        Reset();
        return;
    }
    snapshot_ = std::move(rows);
    frozen_ = true;
    cachedSeq_ = 0;
}

void TrafficTableModel::Thaw() {
    if (!frozen_) return;
    frozen_ = false;
    snapshot_ = {};
    cachedSeq_ = 0;
    Refresh();
}

// ---- the filter ----

bool TrafficFilterRule::Accepts(const TransactionRecord& r) const {
    if (errorsOnly && r.statusWord == 0) return false;
    if (address && r.request.Address != *address) return false;
    if (command && r.request.Command != *command) return false;
    if (outcome && OutcomeOf(r.statusWord) != *outcome) return false;
    return true;
}

void TrafficFilter::SetRule(const TrafficFilterRule& rule) {
    rule_ = rule;
    invalidateFilter();
}

bool TrafficFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const auto* model = static_cast<const TrafficTableModel*>(sourceModel());
    const TransactionRecord* r = model->Record(sourceRow);
    return r ? rule_.Accepts(*r)
             : !rule_.errorsOnly && !rule_.address && !rule_.command && !rule_.outcome;
}

// ---- drawing a cell ----

namespace {
// Cells kept laid out: a few screens of rows.
constexpr int kLaidOutCells = 4000;
constexpr int kCellMargin = 3;
} // namespace

TrafficCellDelegate::TrafficCellDelegate(const TrafficTableModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), texts_(kLaidOutCells) {}

void TrafficCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // A row's texts never change once recorded: its sequence number names them.
    const auto* shown = static_cast<const QSortFilterProxyModel*>(index.model());
    const QModelIndex source = shown->mapToSource(index);
    const quint64 key = model_.SeqOf(source.row()) * ColCount + quint64(source.column());
    const int width = option.rect.width() - 2 * kCellMargin;
    Laid* laid = texts_.object(key);
    if (!laid || laid->width != width) {
        // Too wide for its column, a text ends in "…": nothing is cut without a sign.
        const QString whole = index.data(Qt::DisplayRole).toString();
        const QFontMetrics metrics(option.font);
        const QString fitted = metrics.horizontalAdvance(whole) > width
                                   ? metrics.elidedText(whole, Qt::ElideRight, width)
                                   : whole;
        laid = new Laid{QStaticText(fitted), width};
        laid->text.setTextFormat(Qt::PlainText);
        laid->text.setPerformanceHint(QStaticText::AggressiveCaching);
        laid->text.prepare(QTransform(), option.font);
        texts_.insert(key, laid);
    }
    const QStaticText* text = &laid->text;
    const bool selected = option.state & QStyle::State_Selected;
    const QVariant background = index.data(Qt::BackgroundRole);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    painter->save();
    if (selected)
        painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
    else if (background.isValid())
        painter->fillRect(option.rect, background.value<QColor>());
    painter->setPen(selected               ? option.palette.color(QPalette::HighlightedText)
                    : foreground.isValid() ? foreground.value<QColor>()
                                           : option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    painter->setClipRect(option.rect);
    const qreal top = option.rect.top() + (option.rect.height() - text->size().height()) / 2;
    painter->drawStaticText(QPointF(option.rect.left() + kCellMargin, top), *text);
    painter->restore();
}

// ---- the window ----

TrafficLogWindow::TrafficLogWindow(size_t capacity, QWidget* parent)
    : QWidget(parent, Qt::Window), recorder_(capacity) {
    setObjectName("FormZaznamKomunikace");
    setWindowTitle(tr(kTitle));
    // The program ends when its main window closes, whether or not this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(1100, 420);

    model_ = new TrafficTableModel(recorder_, this);
    filter_ = new TrafficFilter(this);
    filter_->setSourceModel(model_);

    table_ = new QTableView(this);
    table_->setAccessibleName(tr(kTitle));
    table_->setObjectName("TableLog");
    table_->setModel(filter_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(false);
    // One row per scroll step: the scroll bar's value is the top row, which the view
    // keeps when rows come and go.
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Fixed row heights and no row header keep a hundred thousand rows cheap.
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    for (int c = 0; c < ColCount; ++c)
        table_->setColumnWidth(
            c, std::max(kMaxColumnWidths[c] / 2, fontMetrics().horizontalAdvance(QString::fromUtf8(
                                                     Tr("dx::TrafficLog", kColumnTitles[c]))) +
                                                     4 * kCellMargin));
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->installEventFilter(this);
    delegate_ = new TrafficCellDelegate(*model_, table_);
    table_->setItemDelegate(delegate_);

    pause_ = new QPushButton(tr("Pozastavit"), this);
    pause_->setObjectName("ButtonPause");
    pause_->setCheckable(true);
    auto* clear = new QPushButton(tr("Vymazat"), this);
    clear->setObjectName("ButtonClear");
    errorsOnly_ = new QCheckBox(tr("jen chyby"), this);
    errorsOnly_->setObjectName("CheckErrorsOnly");
    address_ = new QLineEdit(this);
    address_->setObjectName("EditFilterAddress");
    address_->setPlaceholderText(tr("adresa"));
    address_->setToolTip(tr("Jen transakce s modulem na této adrese (0 až 255); prázdné: všechny"));
    address_->setValidator(new QIntValidator(0, 255, address_));
    address_->setMaximumWidth(fontMetrics().horizontalAdvance(address_->placeholderText()) + 24);
    command_ = new QComboBox(this);
    command_->setObjectName("ComboFilterCommand");
    command_->addItem(tr("všechny příkazy"));
    for (const CommandName& c : kCommandNames)
        command_->addItem(QString::fromUtf8(Tr("dx::TrafficLog", c.name)), c.command);
    outcome_ = new QComboBox(this);
    outcome_->setObjectName("ComboFilterOutcome");
    outcome_->addItem(tr("všechny výsledky"));
    for (int o = 0; o < kTrafficOutcomeCount; ++o)
        outcome_->addItem(QString::fromUtf8(OutcomeName(static_cast<TrafficOutcome>(o))), o);
    auto* end = new QPushButton(tr("Na konec"), this);
    end->setObjectName("ButtonEnd");
    end->setToolTip(tr("Na nejnovější transakci a dále za novými (klávesa End)"));
    auto* copy = new QPushButton(tr("Kopírovat"), this);
    copy->setObjectName("ButtonCopy");
    auto* save = new QPushButton(tr("Uložit CSV…"), this);
    save->setObjectName("ButtonSave");
    stats_ = new QLabel(this);
    stats_->setObjectName("LabelStats");
    stats_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The line wraps rather than setting the window's least width.
    stats_->setWordWrap(true);
    stats_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pause_);
    buttons->addWidget(clear);
    buttons->addWidget(errorsOnly_);
    buttons->addStretch(1);
    buttons->addWidget(end);
    buttons->addWidget(copy);
    buttons->addWidget(save);
    // The filter on a row of its own, so that the window can stay narrow.
    auto* filters = new QHBoxLayout;
    auto* filterLabel = new QLabel(tr("Jen:"), this);
    // One caption for three fields: each field tells a screen reader what it filters.
    filterLabel->setBuddy(address_);
    address_->setAccessibleName(tr("Jen adresa"));
    command_->setAccessibleName(tr("Jen příkaz"));
    outcome_->setAccessibleName(tr("Jen výsledek"));
    filters->addWidget(filterLabel);
    filters->addWidget(address_);
    filters->addWidget(command_);
    filters->addWidget(outcome_);
    filters->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(filters);
    layout->addWidget(table_, 1);
    layout->addWidget(stats_);

    connect(pause_, &QPushButton::toggled, this, &TrafficLogWindow::PauseClick);
    connect(clear, &QPushButton::clicked, this, &TrafficLogWindow::ClearClick);
    connect(errorsOnly_, &QCheckBox::toggled, this, &TrafficLogWindow::FilterChanged);
    connect(address_, &QLineEdit::textChanged, this, &TrafficLogWindow::FilterChanged);
    connect(command_, &QComboBox::currentIndexChanged, this, &TrafficLogWindow::FilterChanged);
    connect(outcome_, &QComboBox::currentIndexChanged, this, &TrafficLogWindow::FilterChanged);
    connect(end, &QPushButton::clicked, this, &TrafficLogWindow::EndClick);
    connect(copy, &QPushButton::clicked, this, &TrafficLogWindow::CopyClick);
    connect(save, &QPushButton::clicked, this, &TrafficLogWindow::SaveClick);

    timer_ = new QTimer(this);
    timer_->setObjectName("TimerRefresh");
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, &TrafficLogWindow::Refresh);
    Refresh();
}

TrafficLogWindow::~TrafficLogWindow() {
    // No transaction may reach the recorder while the window's parts go.
    recorder_.Stop();
}

void TrafficLogWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!recorder_.Recording()) recorder_.Start();
    timer_->start();
}

void TrafficLogWindow::closeEvent(QCloseEvent* event) {
    // Closed, the log records nothing: transactions are back to their unobserved cost,
    // and its memory goes back to the system as after "Vymazat" (a log left open all
    // day may hold a hundred MiB of rows). The next opening starts a new log.
    recorder_.Stop();
    timer_->stop();
    ClearClick();
    event->accept();
}

bool TrafficLogWindow::Following() const {
    const QScrollBar* bar = table_->verticalScrollBar();
    return bar->value() >= bar->maximum();
}

TrafficLogWindow::Place TrafficLogWindow::PlaceNow() const {
    Place place;
    place.following = Following();
    const int top = table_->verticalScrollBar()->value();
    if (top < filter_->rowCount()) place.topSeq = model_->SeqOf(SourceRow(top));
    return place;
}

int TrafficLogWindow::ShownRowFrom(uint64_t seq) const {
    // Shown rows keep the order of their numbers: a binary search.
    int low = 0, high = filter_->rowCount();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (model_->SeqOf(SourceRow(mid)) < seq)
            low = mid + 1;
        else
            high = mid;
    }
    return std::min(low, std::max(filter_->rowCount() - 1, 0));
}

void TrafficLogWindow::Restore(const Place& place) {
    // scrollToBottom lays out rows that came or went first, so that the scroll bar's
    // range is that of the rows now shown before a row is chosen.
    table_->scrollToBottom();
    if (place.following) return;
    // The row that was at the top stays there; gone from the ring, the oldest row held
    // takes its place.
    table_->verticalScrollBar()->setValue(ShownRowFrom(place.topSeq));
}

void TrafficLogWindow::TakeIn() {
    const Place place = PlaceNow();
    // A current row about to leave the ring must not pull the view after it.
    const QModelIndex current = table_->currentIndex();
    if (current.isValid() && model_->SeqOf(SourceRow(current.row())) < recorder_.Range().first)
        table_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    model_->Refresh();
    Restore(place);
}

void TrafficLogWindow::SizeColumnsOnce() {
    if (columnsSized_ || model_->rowCount() == 0) return;
    columnsSized_ = true;
    // Once, from the first rows: the columns then stay as they are while rows come,
    // and the user's own widths are never undone.
    const QFontMetrics metrics(font());
    const int rows = std::min(model_->rowCount(), kRowsForWidths);
    for (int c = 0; c + 1 < ColCount; ++c) {
        int width =
            metrics.horizontalAdvance(QString::fromUtf8(Tr("dx::TrafficLog", kColumnTitles[c])));
        for (int r = 0; r < rows; ++r)
            width =
                std::max(width, metrics.horizontalAdvance(
                                    model_->data(model_->index(r, c), Qt::DisplayRole).toString()));
        table_->setColumnWidth(c, std::min(width + 4 * kCellMargin, kMaxColumnWidths[c]));
    }
}

void TrafficLogWindow::Refresh() {
    if (!pause_->isChecked()) TakeIn();
    SizeColumnsOnce();
    const int64_t now = clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
    QString text = Q(StatsText(recorder_.Stats(now)));
    if (pause_->isChecked()) text += tr("   (pozastaveno)");
    if (!recorder_.Recording()) text += tr("   (nezaznamenává se)");
    stats_->setText(text);
}

void TrafficLogWindow::PauseClick(bool paused) {
    // Paused, what is shown is a copy of its own: the ring may go on dropping rows.
    const Place place = PlaceNow();
    if (paused) {
        model_->Freeze();
    } else {
        model_->Thaw();
    }
    Restore(place);
    Refresh();
}

void TrafficLogWindow::ClearClick() {
    recorder_.Clear();
    model_->Reset();
    if (pause_->isChecked()) model_->Freeze();
    delegate_->Forget();
    Refresh();
    ReleaseFreedMemory();
}

void TrafficLogWindow::EndClick() {
    Restore(Place{});
}

void TrafficLogWindow::FilterChanged() {
    const Place place = PlaceNow();
    // The reader's place: the current row if there is one, else the view as it stands.
    const QModelIndex current = table_->currentIndex();
    const std::optional<uint64_t> currentSeq =
        current.isValid() ? std::optional(model_->SeqOf(SourceRow(current.row()))) : std::nullopt;
    TrafficFilterRule rule;
    rule.errorsOnly = errorsOnly_->isChecked();
    bool number = false;
    const int address = address_->text().toInt(&number);
    if (number) rule.address = static_cast<uint8_t>(address);
    if (command_->currentIndex() > 0)
        rule.command = static_cast<uint8_t>(command_->currentData().toInt());
    if (outcome_->currentIndex() > 0)
        rule.outcome = static_cast<TrafficOutcome>(outcome_->currentData().toInt());
    filter_->SetRule(rule);
    if (currentSeq && filter_->rowCount() > 0) {
        const int row = ShownRowFrom(*currentSeq);
        if (model_->SeqOf(SourceRow(row)) == *currentSeq) {
            const QModelIndex index = filter_->index(row, 0);
            table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            table_->scrollToBottom(); // the rows laid out first (see Restore)
            table_->scrollTo(index, QAbstractItemView::PositionAtCenter);
            return;
        }
    }
    Restore(place);
}

int TrafficLogWindow::SourceRow(int shownRow) const {
    return filter_->mapToSource(filter_->index(shownRow, 0)).row();
}

std::vector<TransactionRecord> TrafficLogWindow::ShownRecords() {
    // Live, the rows shown are first held still (a snapshot, as Pause takes), so that
    // none leaves the ring while they are read out.
    const bool live = !model_->Frozen();
    const Place place = PlaceNow();
    if (live) model_->Freeze();
    std::vector<TransactionRecord> rows;
    const int n = filter_->rowCount();
    rows.reserve(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r)
        if (const TransactionRecord* record = model_->Record(SourceRow(r))) rows.push_back(*record);
    if (live) {
        model_->Thaw();
        Restore(place);
    }
    return rows;
}

bool TrafficLogWindow::WriteShownCsv(std::ostream& out) {
    return recorder_.WriteCsvRows(out, ShownRecords());
}

void TrafficLogWindow::CopyClick() {
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex& index : rows) {
        const QStringList texts = model_->RowTexts(SourceRow(index.row()));
        if (!texts.isEmpty()) text += texts.join('\t') + '\n';
    }
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

bool TrafficLogWindow::SaveCsv(const QString& path, QString& message) {
    // The safe replace of the settings and configuration files: a new file of a unique
    // name beside the target, put in its place once complete (a failed save leaves any
    // earlier file as it was); no planted link is followed, only a regular file is
    // replaced, keeping its owner and mode, and nothing waits on a FIFO.
    std::ostringstream csv;
    std::error_code ec;
    if (!WriteShownCsv(csv))
        ec = std::make_error_code(std::errc::io_error);
    else
        ec = ReplaceFile(LocalPath(path), csv.str());
    if (ec) {
        message =
            tr("Záznam nelze uložit do souboru %1.\n\nDůvod: %2.").arg(path, Q(SystemErrorTr(ec)));
        return false;
    }
    return true;
}

void TrafficLogWindow::SaveClick() {
    QFileDialog dialog(this, tr("Uložit záznam komunikace"), QString(), tr("Soubory CSV (*.csv)"));
    dialog.setObjectName("SaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("csv");
    dialog.setWindowModality(Qt::WindowModal);
    const QString file = RunFileDialog(dialog, tr("zaznam-komunikace.csv"));
    if (file.isEmpty()) return;
    QString message;
    if (!SaveCsv(file, message)) QMessageBox::warning(this, tr(kTitle), message);
}

bool TrafficLogWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+C in the table copies whole rows, not just the cell under the cursor.
        if (key->matches(QKeySequence::Copy)) {
            CopyClick();
            return true;
        }
        // End goes to the newest row and follows, as "Na konec" does.
        if (key->key() == Qt::Key_End && key->modifiers() == Qt::NoModifier) {
            EndClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dx
