// The instruments' table model.
#include "ui/station/StationModel.h"

#include "ui/station/StationTexts.h"

#include <QBrush>

#include <algorithm>

// Keeps the latest state of each instrument and shows the newest one at the top. FRows holds the
// rows in the order they first came and only grows during a run; FWhere finds a row's position
// there by its Index. TableRow and RowAt turn positions into table rows and back. Begin empties
// both for a new run, Apply takes in the batches, and data works out each cell from the stored row
// when the view asks.
TStationModel::TStationModel(QObject *parent) : QAbstractTableModel(parent) {}

void TStationModel::Begin(bool update) {
    beginResetModel();
    FUpdate = update;
    FRows.clear();
    FWhere.clear();
    endResetModel();
}

// The order is mirrored: with three rows, position 0 is table row 2 and position 2 is table row 0.
// The result holds only until the next insert.
int TStationModel::TableRow(std::size_t position) const {
    return static_cast<int>(FRows.size() - 1 - position);
}

void TStationModel::Apply(const QList<TStationRow> &rows) {
    for (const TStationRow &row : rows) {
        const auto found = FWhere.find(row.Index);
        if (found != FWhere.end()) {
            FRows[found->second] = row;
            const int at = TableRow(found->second);
            // The whole row is reported, with no roles named, since one new state can change the
            // texts, the bar, the tooltips and the colour together.
            emit dataChanged(index(at, 0), index(at, colCount - 1));
            continue;
        }
        // Appending to FRows makes the new row table row 0 and moves the others down by one. The
        // view has to be told of exactly that, or its selection would slip to another instrument.
        beginInsertRows({}, 0, 0);
        // Read before push_back, while the size is still the new row's position.
        FWhere[row.Index] = FRows.size();
        FRows.push_back(row);
        endInsertRows();
    }
}

// The caller must pass a row from 0 to rowCount() - 1; nothing is checked here.
const TStationRow &TStationModel::RowAt(int tableRow) const {
    return FRows[FRows.size() - 1 - static_cast<std::size_t>(tableRow)];
}

int TStationModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TStationModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : colCount;
}

QVariant TStationModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TStationRow &row = RowAt(index.row());
    // Asked before any column is looked at, so the colour covers the whole row. An invalid colour
    // leaves the view's own background.
    if (role == Qt::BackgroundRole) {
        const QColor colour = RowColour(row.Outcome);
        return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
    }
    if (role == PerMilleRole && index.column() == colProgress) {
        // A device that got no job has no bar at all.
        if (row.TracePath.isEmpty())
            return {};
        // A finished job shows a full bar whatever Done last said.
        if (row.Outcome == qx715::TSlotOutcome::soOk)
            return 1000;
        // Multiplied before dividing, or whole-number division would give 0 until the end: 3 of 8
        // gives 375. The clamp keeps a Done beyond Total at 1000, and a Total of 0 gives an empty
        // bar.
        return row.Total > 0 ? static_cast<int>(
                                   std::clamp<std::int64_t>(row.Done * 1000 / row.Total, 0, 1000))
                             : 0;
    }
    if (role == Qt::ToolTipRole && index.column() == colPort)
        return DisplayName(row.Path) +
               (row.TracePath.isEmpty() ? QString() : "\n通讯记录：" + DisplayWhole(row.TracePath));
    if (role == Qt::ToolTipRole && index.column() == colResult)
        return ResultDetail(row);
    if (role == Qt::ToolTipRole && index.column() == colRetries && !row.TracePath.isEmpty())
        return RetriesDetail(row);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case colPort:
        return DisplayName(row.Adapter);
    case colStep:
        return StepText(row, FUpdate);
    case colRate:
        // A failed job's rate says nothing about the line; only a running or done one has one.
        return row.Outcome == qx715::TSlotOutcome::soPending ||
                       row.Outcome == qx715::TSlotOutcome::soOk
                   ? RateText(row.Rate)
                   : QString();
    // Blank means no job, while "0" means a job without retries.
    case colRetries:
        return row.TracePath.isEmpty() ? QString() : QString::number(row.Retries);
    case colResult:
        return ResultText(row);
    // colProgress ends here: it has no text, only the bar fed by PerMilleRole.
    default:
        return {};
    }
}

QVariant TStationModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The names must stand in the order of the column constants, as section indexes them directly.
    static const char *const NAMES[colCount] = {"串口适配器", "步骤", "进度",
                                                "速率",       "重试", "结果"};
    return section >= 0 && section < colCount ? QString(NAMES[section]) : QVariant();
}
