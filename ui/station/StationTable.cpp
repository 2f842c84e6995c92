// The instruments' table: the row's colour under a progress bar drawn by the style, and the
// selection as a frame over it.
#include "ui/station/StationTable.h"

#include "ui/station/StationModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>

namespace {

// Paints the table's cells in layers: background and content first, then the bar where there is
// progress to show, and the selection last. Both delegates finish in PaintSelection, so a selected
// row gets one continuous frame, to which each cell adds just the edges it holds. The table
// installs one delegate for the whole view and another for the progress column, where Qt prefers
// the column's own.
constexpr int FRAME_WIDTH = 2;

} // namespace

void TRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const {
    // The base class paints from a copy without State_Selected, so the style's fill does not cover
    // the row's colour; the untouched option still tells PaintSelection about the selection.
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, plain, index);
    PaintSelection(painter, option, index);
}

void TRowDelegate::PaintSelection(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) {
    if (!(option.state & QStyle::State_Selected))
        return;
    const QColor colour = option.palette.color(QPalette::Active, QPalette::Highlight);
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(QRect(r.left(), r.top(), r.width(), FRAME_WIDTH), colour);
    // QRect::bottom() is top + height - 1, hence the + 1: with top 0 and height 20 the strip
    // covers pixel rows 18 and 19.
    painter->fillRect(QRect(r.left(), r.bottom() - FRAME_WIDTH + 1, r.width(), FRAME_WIDTH),
                      colour);
    if (index.column() == 0)
        painter->fillRect(QRect(r.left(), r.top(), FRAME_WIDTH, r.height()), colour);
    if (index.column() == index.model()->columnCount() - 1)
        painter->fillRect(QRect(r.right() - FRAME_WIDTH + 1, r.top(), FRAME_WIDTH, r.height()),
                          colour);
    painter->restore();
}

void TProgressDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
    const QVariant background = index.data(Qt::BackgroundRole);
    // The base paint is not called in this column, so the row's colour has to be filled in here.
    if (background.canConvert<QBrush>())
        painter->fillRect(option.rect, background.value<QBrush>());
    const QVariant perMille = index.data(TStationModel::PerMilleRole);
    if (!perMille.isValid()) {
        PaintSelection(painter, option, index);
        return;
    }
    QStyleOptionProgressBar bar;
    // The inset of 3 leaves the row's colour visible around the bar and keeps it clear of the 2
    // pixel frame.
    bar.rect = option.rect.adjusted(3, 3, -3, -3);
    bar.minimum = 0;
    bar.maximum = 1000;
    bar.progress = perMille.toInt();
    bar.state = (option.state & ~QStyle::State_Selected) | QStyle::State_Horizontal;
    bar.textVisible = false;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
    PaintSelection(painter, option, index);
}

TStationTable::TStationTable(QWidget *parent) : QTableView(parent) {
    setItemDelegate(new TRowDelegate(this));
    setItemDelegateForColumn(TStationModel::colProgress, new TProgressDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
}
