// The traffic log window "Záznam komunikace": every transaction with the module as one
// row, newest at the bottom, with pause, clear, "only errors", a filter by address,
// command and outcome, "Na konec", copy, save as CSV and a statistics line. The view
// holds still: rows keep their place when older ones leave the ring, a reader scrolled
// up stays where he reads, and a paused view is a snapshot the ring cannot empty. A window of its
// own, not modal, so it stays usable beside any dialog. It records while it is open; it only
// renders, on the user-interface thread, what the recorder (fed on whichever thread runs a
// transaction) holds.
#pragma once

#include <functional>

#include <QAbstractTableModel>
#include <QCache>
#include <QSortFilterProxyModel>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "TrafficLog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace dx {

// The rows the recorder holds, as last taken in by Refresh; a row is read from the
// recorder when it is drawn. Frozen, the rows are a copy of their own (a snapshot).
class TrafficTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TrafficTableModel(const TrafficRecorder& recorder, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Takes in what the recorder has now: drops the rows it gave up, adds the new ones.
    // Frozen, it takes in nothing.
    void Refresh();
    // Starts afresh from the recorder's rows (after a clear).
    void Reset();

    // Copies the rows shown, so that what is shown stays whatever the ring does.
    void Freeze();
    // Back to the recorder's rows (taking in what came meanwhile).
    void Thaw();
    bool Frozen() const { return frozen_; }

    uint64_t SeqOf(int row) const { return first_ + static_cast<uint64_t>(row); }
    // The row of a sequence number, or -1 when it is not shown.
    int RowOf(uint64_t seq) const;
    // The record of a row; nullptr when the row has gone from the recorder.
    const TransactionRecord* Record(int row) const;
    bool IsError(int row) const;
    // The columns of a row as text; empty when the row has gone from the recorder.
    QStringList RowTexts(int row) const;

  private:
    bool Fetch(int row) const;
    void DropOlderThan(uint64_t first);

    const TrafficRecorder& recorder_;
    uint64_t first_ = 1, end_ = 1;
    bool frozen_ = false;
    std::vector<TransactionRecord> snapshot_; // rows [first_, end_) while frozen
    // The last row read, as drawing asks for each of its cells in turn.
    mutable uint64_t cachedSeq_ = 0;
    mutable bool cachedOk_ = false;
    mutable TransactionRecord cached_;
    mutable QString cachedStatus_;
};

// Which rows are shown: "jen chyby", an address, a command, an outcome.
struct TrafficFilterRule {
    bool errorsOnly = false;
    std::optional<uint8_t> address;
    std::optional<uint8_t> command;
    std::optional<TrafficOutcome> outcome;
    bool Accepts(const TransactionRecord& r) const;
};

class TrafficFilter : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetRule(const TrafficFilterRule& rule);
    const TrafficFilterRule& Rule() const { return rule_; }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    TrafficFilterRule rule_;
};

// Draws each cell's text from a laid-out copy kept for the cells drawn lately: the
// rows on screen are drawn again at every refresh, and laying out their text afresh
// each time would cost more than everything else the log does. A text wider than its
// column ends in "…"; the whole text is the cell's tooltip.
class TrafficCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit TrafficCellDelegate(const TrafficTableModel& model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    void Forget() { texts_.clear(); }

  private:
    const TrafficTableModel& model_;
    struct Laid {
        QStaticText text;
        int width; // the column width it was elided for
    };
    mutable QCache<quint64, Laid> texts_; // by row number and column
};

class TrafficLogWindow : public QWidget {
    Q_OBJECT
  public:
    explicit TrafficLogWindow(size_t capacity = TrafficRecorder::kDefaultCapacity,
                              QWidget* parent = nullptr);
    ~TrafficLogWindow() override;

    TrafficRecorder& Recorder() { return recorder_; }
    // The clock the statistics' rate is measured against, in milliseconds since the Unix
    // epoch; the system clock unless set (the user guide's picture sets a fixed one).
    void SetClock(std::function<int64_t()> nowMs) { clock_ = std::move(nowMs); }
    TrafficTableModel& Model() { return *model_; }

    // Takes in new rows (unless paused) and renews the statistics; the refresh timer
    // calls it.
    void Refresh();
    // The rows shown (the filter applied), as CSV. Gives false and says why in message.
    bool SaveCsv(const QString& path, QString& message);
    // Writes the CSV of the rows shown (a header and one line per row); false when the
    // stream failed.
    bool WriteShownCsv(std::ostream& out);
    // The records of the rows shown, exactly as shown (paused: the snapshot).
    std::vector<TransactionRecord> ShownRecords();

    void PauseClick(bool paused);
    void ClearClick();
    void CopyClick();
    void SaveClick();
    // "Na konec" (and End): to the newest row, following from then on.
    void EndClick();
    // A change of "jen chyby" or of the filter fields.
    void FilterChanged();
    // True while the view follows the newest row.
    bool Following() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Where the view stands: at the end, or the row at its top.
    struct Place {
        bool following = true;
        uint64_t topSeq = 0;
    };
    Place PlaceNow() const;
    void Restore(const Place& place);
    // The first shown row at or after a sequence number (the last one when none).
    int ShownRowFrom(uint64_t seq) const;
    void TakeIn(); // the model's Refresh with the place kept
    void SizeColumnsOnce();
    int SourceRow(int shownRow) const;

    TrafficRecorder recorder_;
    TrafficTableModel* model_;
    TrafficFilter* filter_;
    TrafficCellDelegate* delegate_;
    QTableView* table_;
    QPushButton* pause_;
    QCheckBox* errorsOnly_;
    QLineEdit* address_;
    QComboBox* command_;
    QComboBox* outcome_;
    QLabel* stats_;
    QTimer* timer_;
    bool columnsSized_ = false;
    std::function<int64_t()> clock_;
};

} // namespace dx
