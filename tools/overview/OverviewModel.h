// The overview's table: one row per module, its columns the module's identification,
// inputs, counters with their run states, status register bits, and the line's health
// for it. A failing row is red. Sorting goes by each column's value (UserRole), through
// a sort proxy in front of the model.
#pragma once

#include <QAbstractTableModel>
#include <chrono>
#include <vector>

#include "Overview.h"

namespace dx {

class OverviewModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        ColAddress,
        ColModel,
        ColFirmware,
        ColInputs,
        ColCnt0,
        ColCnt1,
        ColCnt2,
        ColCnt3,
        ColStatus,
        ColState,
        ColAnswered,
        ColFailed,
        ColRoundTrip,
        ColLastFailure,
        ColumnCount
    };

    explicit OverviewModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The rows as the poll has them now: changed rows are told to the views, a new list
    // of addresses resets the table.
    void Update(const std::vector<ops::OverviewRow>& rows);
    const std::vector<ops::OverviewRow>& Rows() const { return rows_; }
    // The row's address, or -1.
    int AddressOf(int row) const;

    // The red of a failing row.
    static QColor FailingColor();

  private:
    QString Text(const ops::OverviewRow& row, int column) const;
    QVariant SortValue(const ops::OverviewRow& row, int column) const;

    std::vector<ops::OverviewRow> rows_;
};

} // namespace dx
