// The table view of the instruments, with a progress bar in its progress column.
#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

class TProgressDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

class TStationTable : public QTableView {
    Q_OBJECT
public:
    explicit TStationTable(QWidget *parent);
};
