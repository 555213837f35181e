#include "TrafficLogWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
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
#include <system_error>

#include "QtText.h"
#include "Tr.h"

namespace dx {
namespace {

constexpr const char* kTitle = QT_TRANSLATE_NOOP("dx::TrafficLogWindow", "Záznam komunikace");
constexpr int kRefreshMs = 250;
// Widths of the columns, in the order of kColumnTitles.
constexpr int kColumnWidths[ColCount] = {95, 90, 55, 190, 110, 260, 110, 80, 230, 300};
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
        cachedOk_ = recorder_.Row(seq, cached_);
        cachedStatus_ = cachedOk_ ? Q(recorder_.StatusTextOf(cached_)) : QString();
    }
    return cachedOk_;
}

bool TrafficTableModel::IsError(int row) const {
    return Fetch(row) && cached_.statusWord != 0;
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

void TrafficTableModel::Refresh() {
    const auto [first, end] = recorder_.Range();
    if (first < first_ || end < end_) { // cleared under us
        Reset();
        return;
    }
    // The rows the ring gave up go from the top first, then the new ones come in.
    const uint64_t gone = std::min(first, end_) - first_;
    if (gone > 0) {
        beginRemoveRows({}, 0, static_cast<int>(gone - 1));
        first_ += gone;
        endRemoveRows();
    }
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
    std::tie(first_, end_) = recorder_.Range();
    cachedSeq_ = 0;
    endResetModel();
}

// ---- the filter ----

void TrafficFilter::SetErrorsOnly(bool on) {
    errorsOnly_ = on;
    invalidateFilter();
}

bool TrafficFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (!errorsOnly_) return true;
    return static_cast<const TrafficTableModel*>(sourceModel())->IsError(sourceRow);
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
    QStaticText* text = texts_.object(key);
    if (!text) {
        text = new QStaticText(index.data(Qt::DisplayRole).toString());
        text->setTextFormat(Qt::PlainText);
        text->setPerformanceHint(QStaticText::AggressiveCaching);
        text->prepare(QTransform(), option.font);
        texts_.insert(key, text);
    }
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
    table_->setObjectName("TableLog");
    table_->setModel(filter_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(false);
    // Fixed row heights and no row header keep a hundred thousand rows cheap.
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    for (int c = 0; c < ColCount; ++c)
        table_->setColumnWidth(c, kColumnWidths[c]);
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
    auto* copy = new QPushButton(tr("Kopírovat"), this);
    copy->setObjectName("ButtonCopy");
    auto* save = new QPushButton(tr("Uložit CSV…"), this);
    save->setObjectName("ButtonSave");
    stats_ = new QLabel(this);
    stats_->setObjectName("LabelStats");
    stats_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pause_);
    buttons->addWidget(clear);
    buttons->addWidget(errorsOnly_);
    buttons->addStretch(1);
    buttons->addWidget(copy);
    buttons->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(table_, 1);
    layout->addWidget(stats_);

    connect(pause_, &QPushButton::toggled, this, &TrafficLogWindow::PauseClick);
    connect(clear, &QPushButton::clicked, this, &TrafficLogWindow::ClearClick);
    connect(errorsOnly_, &QCheckBox::toggled, filter_, &TrafficFilter::SetErrorsOnly);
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
    // Closed, the log records nothing: transactions are back to their unobserved cost.
    recorder_.Stop();
    timer_->stop();
    Refresh();
    event->accept();
}

void TrafficLogWindow::Refresh() {
    if (!pause_->isChecked()) {
        QScrollBar* bar = table_->verticalScrollBar();
        // Follow the end unless the user has scrolled up to read.
        const bool following = bar->value() >= bar->maximum();
        model_->Refresh();
        if (following) table_->scrollToBottom();
    }
    QString text = Q(StatsText(recorder_.Stats(QDateTime::currentMSecsSinceEpoch())));
    if (pause_->isChecked()) text += tr("   (pozastaveno)");
    if (!recorder_.Recording()) text += tr("   (nezaznamenává se)");
    stats_->setText(text);
}

void TrafficLogWindow::PauseClick(bool) {
    Refresh();
}

void TrafficLogWindow::ClearClick() {
    recorder_.Clear();
    model_->Reset();
    delegate_->Forget();
    Refresh();
}

int TrafficLogWindow::SourceRow(int shownRow) const {
    return filter_->mapToSource(filter_->index(shownRow, 0)).row();
}

std::vector<uint64_t> TrafficLogWindow::ShownSeqs() const {
    std::vector<uint64_t> seqs;
    const int n = filter_->rowCount();
    seqs.reserve(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r)
        seqs.push_back(model_->SeqOf(SourceRow(r)));
    return seqs;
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
    // Written beside the target and put in its place once complete, so a failed save
    // leaves any earlier file as it was.
    const std::filesystem::path target = LocalPath(path);
    std::filesystem::path partial = target;
    partial += ".part";
    bool written = false;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        written = out && recorder_.WriteCsv(out, ShownSeqs());
        out.close();
        written = written && !out.fail();
    }
    std::error_code ec;
    if (written) std::filesystem::rename(partial, target, ec);
    if (!written || ec) {
        std::filesystem::remove(partial, ec);
        message = tr("Záznam nelze uložit do souboru %1.").arg(path);
        return false;
    }
    return true;
}

void TrafficLogWindow::SaveClick() {
    QFileDialog dialog(this, tr("Uložit záznam komunikace"), QString(), tr("Soubory CSV (*.csv)"));
    dialog.setObjectName("SaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("csv");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile("zaznam-komunikace.csv");
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QString message;
    if (!SaveCsv(dialog.selectedFiles().first(), message))
        QMessageBox::warning(this, tr(kTitle), message);
}

bool TrafficLogWindow::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+C in the table copies whole rows, not just the cell under the cursor.
    if (watched == table_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        CopyClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dx
