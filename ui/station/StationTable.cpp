// The instruments' table: the row's colour under a progress bar drawn by the style.
#include "ui/station/StationTable.h"

#include "ui/station/StationModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>

// Paints the progress cell in two layers, the row's colour first and a style-drawn bar on top,
// both taken from the model's roles. The base class's paint is not called, so the cell gets no
// text of its own. The table installs this delegate for the progress column alone and is otherwise
// a read-only, single-row-selection view.
void TProgressDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.canConvert<QBrush>())
        painter->fillRect(option.rect, background.value<QBrush>());
    const QVariant perMille = index.data(TStationModel::PerMilleRole);
    // A row without a progress value shows just its colour, not an empty bar.
    if (!perMille.isValid())
        return;
    QStyleOptionProgressBar bar;
    // The inset of 3 pixels leaves a rim of the row's colour visible around the bar.
    bar.rect = option.rect.adjusted(3, 3, -3, -3);
    bar.minimum = 0;
    bar.maximum = 1000;
    // The scale is thousandths: 375 fills 37.5% of the bar.
    bar.progress = perMille.toInt();
    bar.state = option.state | QStyle::State_Horizontal;
    bar.textVisible = false;
    const QWidget *widget = option.widget;
    // The option may carry no widget; the application's style then does the drawing.
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}

TStationTable::TStationTable(QWidget *parent) : QTableView(parent) {
    // The view does not take ownership of a delegate, so the table is made its parent to have it
    // deleted.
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
