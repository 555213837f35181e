/*
 * Holds the overview's rows and turns each into cells: Text gives the shown strings, SortValue the
 * raw values under Qt::UserRole for a sort proxy, and data adds the red background, tooltips and
 * right alignment. Update takes the poll's whole list each time; a different address list resets
 * the model, the same list only signals the rows whose shown fields changed. Text, SortValue and
 * headerData each switch on the Column enum, so a new column needs a case in all three.
 */
#include "OverviewModel.h"

#include <QColor>
#include <QDateTime>
#include <limits>

#include "ConfigValues.h"
#include "QtText.h"

namespace dx {
namespace {

// Only the fields the cells depend on are compared; polls is left out, so a row whose only change
// is its poll count emits no dataChanged.
bool SameShown(const ops::OverviewRow& a, const ops::OverviewRow& b) {
    return a.identified == b.identified && a.identity.name == b.identity.name &&
           a.hasValues == b.hasValues && a.values == b.values && a.failing == b.failing &&
           a.failingSince == b.failingSince && a.health == b.health;
}

// Local wall-clock time, e.g. a module failing since 14:03:07 shows "neodpovídá od 14:03:07".
QString SinceText(std::chrono::system_clock::time_point since) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(since.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

OverviewModel::OverviewModel(QObject* parent) : QAbstractTableModel(parent) {}

// The table is flat: only the invisible root has rows.
int OverviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int OverviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// A fixed light red; data forces black text on it so it stays readable under any palette.
QColor OverviewModel::FailingColor() {
    return QColor(255, 170, 170);
}

// The row is this model's own, so a row of the sorted view must be mapped to its source row first.
int OverviewModel::AddressOf(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return -1;
    return rows_[static_cast<size_t>(row)].address;
}

QString OverviewModel::Text(const ops::OverviewRow& row, int column) const {
    // A failing row shows blank value columns even when hasValues is set.
    const bool values = row.hasValues && !row.failing;
    switch (column) {
    case ColAddress:
        return QString::number(row.address);
    case ColModel:
        return row.identified ? Q(row.identity.model) : QString();
    case ColFirmware:
        return row.identified ? Q(row.identity.version) : QString();
    case ColInputs:
        return values ? Q(ops::BitsText(row.values.inputs)) : QString();
    case ColCnt0:
    case ColCnt1:
    case ColCnt2:
    case ColCnt3: {
        if (!values) return {};
        // Bit n of running tells whether counter n runs, e.g. running 0b0101 shows CNT0 and CNT2
        // "běží", CNT1 and CNT3 "stojí".
        const unsigned n = static_cast<unsigned>(column - ColCnt0);
        return QString::number(row.values.counters[n]) +
               ((row.values.running >> n) & 1u ? tr(" běží") : tr(" stojí"));
    }
    case ColStatus:
        return values ? Q(ops::StatusBitsText(row.values.status)) : QString();
    case ColState:
        if (row.failing) return tr("neodpovídá od %1").arg(SinceText(row.failingSince));
        // polls 0 means the module was not polled yet.
        return row.polls == 0 ? tr("čeká") : tr("v pořádku");
    case ColAnswered:
        return QString::number(row.health.answered);
    case ColFailed:
        return QString::number(row.health.failed);
    case ColRoundTrip:
        // The count is divided by 1000 for the header's milliseconds, e.g. 1234 shows "1.23".
        return row.polls == 0 ? QString()
                              : QString::number(row.health.roundTrip.count() / 1000.0, 'f', 2);
    case ColLastFailure:
        return Q(row.health.lastFailure);
    }
    return {};
}

// Numbers are given as numbers so they sort by value, not as text where "10" comes before "9";
// columns without a case sort by their text.
QVariant OverviewModel::SortValue(const ops::OverviewRow& row, int column) const {
    switch (column) {
    case ColAddress:
        return row.address;
    case ColInputs:
        // Stored values are used even where Text shows blanks, for failing rows too.
        return row.values.inputs;
    case ColCnt0:
    case ColCnt1:
    case ColCnt2:
    case ColCnt3:
        return static_cast<qulonglong>(row.values.counters[static_cast<size_t>(column - ColCnt0)]);
    case ColStatus:
        return static_cast<qulonglong>(row.values.status);
    case ColState:
        // Failing first when sorted ascending, the longest failing at the top.
        return row.failing ? static_cast<qlonglong>(row.failingSince.time_since_epoch().count())
                           : std::numeric_limits<qlonglong>::max();
    case ColAnswered:
        return static_cast<qulonglong>(row.health.answered);
    case ColFailed:
        return static_cast<qulonglong>(row.health.failed);
    case ColRoundTrip:
        return static_cast<qlonglong>(row.health.roundTrip.count());
    default:
        return Text(row, column);
    }
}

QVariant OverviewModel::data(const QModelIndex& index, int role) const {
    // Indexes past the row list give no data.
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const ops::OverviewRow& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return Text(row, index.column());
    case Qt::UserRole:
        return SortValue(row, index.column());
    case Qt::BackgroundRole:
        if (row.failing) return FailingColor();
        return {};
    case Qt::ForegroundRole:
        if (row.failing) return QColor(Qt::black);
        return {};
    case Qt::ToolTipRole:
        // The full register as eight hex digits, e.g. 0x1A2 gives "0x000001A2"; this is shown for
        // failing rows too when they have values.
        if (index.column() == ColStatus && row.hasValues)
            return "0x" + QString::number(row.values.status, 16).toUpper().rightJustified(8, '0');
        if (row.failing) return Q(row.health.lastFailure);
        return {};
    case Qt::TextAlignmentRole:
        // The numeric columns, relying on the enum order between ColAnswered and ColRoundTrip.
        if (index.column() == ColAddress ||
            (index.column() >= ColCnt0 && index.column() <= ColCnt3) ||
            (index.column() >= ColAnswered && index.column() <= ColRoundTrip))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant OverviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case ColAddress:
        return tr("Adresa");
    case ColModel:
        return tr("Modul");
    case ColFirmware:
        return tr("Firmware");
    case ColInputs:
        return tr("DIN0–3");
    case ColCnt0:
    case ColCnt1:
    case ColCnt2:
    case ColCnt3:
        // e.g. section ColCnt2 gives "CNT2".
        return QStringLiteral("CNT%1").arg(section - ColCnt0);
    case ColStatus:
        return tr("Status registr");
    case ColState:
        return tr("Stav");
    case ColAnswered:
        return tr("Odpovědi");
    case ColFailed:
        return tr("Chyby");
    case ColRoundTrip:
        return tr("Odezva [ms]");
    case ColLastFailure:
        return tr("Poslední chyba");
    }
    return {};
}

void OverviewModel::Update(const std::vector<ops::OverviewRow>& rows) {
    // The list counts as the same only with the same addresses in the same order; a reordering
    // also resets.
    bool sameList = rows.size() == rows_.size();
    for (size_t i = 0; sameList && i < rows.size(); ++i)
        sameList = rows[i].address == rows_[i].address;
    if (!sameList) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        // An unchanged row just takes the new poll count; a changed one is replaced whole and
        // signalled across all its columns.
        if (SameShown(rows[i], rows_[i])) {
            rows_[i].polls = rows[i].polls;
            continue;
        }
        rows_[i] = rows[i];
        const int r = static_cast<int>(i);
        emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
    }
}

} // namespace dx
