// The table view of the instruments, with a progress bar in its progress column. A selected row
// keeps its colour (green, red, grey tell the operator what happened) and gets a frame instead
// of the style's fill.
#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

class TRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

protected:
    // The selected row's frame, the part of it that lies in this cell.
    static void PaintSelection(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index);
};

class TProgressDelegate : public TRowDelegate {
public:
    using TRowDelegate::TRowDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

class TStationTable : public QTableView {
    Q_OBJECT
public:
    explicit TStationTable(QWidget *parent);
};
