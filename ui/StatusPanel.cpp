// The status panel's drawing and tool tip.
#include "ui/StatusPanel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

TStatusPanel::TStatusPanel(bool elide, QWidget *parent) : QLabel(parent), FElide(elide) {
    // A long text must neither widen the panel nor the bar: a minimum of its own stands in
    // for the text's width.
    setMinimumWidth(1);
}

QString TStatusPanel::ShownText() const {
    if (!FElide)
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QString TStatusPanel::TipText() const {
    return toolTip().isEmpty() ? text() : toolTip();
}

void TStatusPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

bool TStatusPanel::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (text().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}
