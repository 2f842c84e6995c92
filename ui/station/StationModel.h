// The table of instruments: one row per device that appeared, the newest at the top.
#pragma once

#include "ui/station/StationRow.h"

#include <QAbstractTableModel>
#include <QList>

#include <map>
#include <vector>

class TStationModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colPort, colStep, colProgress, colRate, colRetries, colResult, colCount };
    // The per-mille of the progress column, for its delegate.
    static constexpr int PerMilleRole = Qt::UserRole + 1;

    explicit TStationModel(QObject *parent = nullptr);

    // The job of the rows to come (their step reads 更新程序 or 下载数据); clears the table.
    void Begin(bool update);
    // Rows seen before are replaced in place, new ones go to the top in the order given.
    void Apply(const QList<TStationRow> &rows);
    // The row shown at the table's row.
    const TStationRow &RowAt(int tableRow) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    int TableRow(std::size_t position) const;

    bool FUpdate = true;
    std::vector<TStationRow> FRows;            // in the order they appeared
    std::map<std::size_t, std::size_t> FWhere; // the station's index -> position in FRows
};
