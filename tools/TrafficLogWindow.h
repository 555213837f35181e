// The traffic log window "Záznam komunikace": every transaction with the module as one
// row, newest at the bottom, with pause, clear, "only errors", copy, save as CSV and a
// statistics line. A window of its own, not modal, so it stays usable beside any
// dialog. It records while it is open; it only renders, on the user-interface thread,
// what the recorder (fed on whichever thread runs a transaction) holds.
#pragma once

#include <functional>

#include <QAbstractTableModel>
#include <QCache>
#include <QSortFilterProxyModel>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "TrafficLog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;

namespace dx {

// The rows the recorder holds, as last taken in by Refresh; a row is read from the
// recorder when it is drawn.
class TrafficTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TrafficTableModel(const TrafficRecorder& recorder, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Takes in what the recorder has now: drops the rows it gave up, adds the new ones.
    void Refresh();
    // Starts afresh from the recorder's rows (after a clear).
    void Reset();

    uint64_t SeqOf(int row) const { return first_ + static_cast<uint64_t>(row); }
    bool IsError(int row) const;
    // The columns of a row as text; empty when the row has gone from the recorder.
    QStringList RowTexts(int row) const;

  private:
    bool Fetch(int row) const;

    const TrafficRecorder& recorder_;
    uint64_t first_ = 1, end_ = 1;
    // The last row read, as drawing asks for each of its cells in turn.
    mutable uint64_t cachedSeq_ = 0;
    mutable bool cachedOk_ = false;
    mutable TransactionRecord cached_;
    mutable QString cachedStatus_;
};

// "jen chyby": only the failed rows.
class TrafficFilter : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetErrorsOnly(bool on);

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    bool errorsOnly_ = false;
};

// Draws each cell's text from a laid-out copy kept for the cells drawn lately: the
// rows on screen are drawn again at every refresh, and laying out their text afresh
// each time would cost more than everything else the log does.
class TrafficCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit TrafficCellDelegate(const TrafficTableModel& model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    void Forget() { texts_.clear(); }

  private:
    const TrafficTableModel& model_;
    mutable QCache<quint64, QStaticText> texts_; // by row number and column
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

    void PauseClick(bool paused);
    void ClearClick();
    void CopyClick();
    void SaveClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::vector<uint64_t> ShownSeqs() const;
    int SourceRow(int shownRow) const;

    TrafficRecorder recorder_;
    TrafficTableModel* model_;
    TrafficFilter* filter_;
    TrafficCellDelegate* delegate_;
    QTableView* table_;
    QPushButton* pause_;
    QCheckBox* errorsOnly_;
    QLabel* stats_;
    QTimer* timer_;
    std::function<int64_t()> clock_;
};

} // namespace dx
