// A test tube with a tick on a teal tile: the instrument tests food, the tool maintains it.
#include "ui/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap DrawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x00, 0x7C, 0x89));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);

    // The tube, tilted, half filled.
    p.save();
    p.translate(13, 16);
    p.rotate(-20);
    QPainterPath tube;
    tube.addRoundedRect(QRectF(-4, -12, 8, 24), 4, 4);
    p.setBrush(Qt::white);
    p.drawPath(tube);
    p.setClipPath(tube);
    p.setBrush(QColor(0xF2, 0xB1, 0x34));
    p.drawRect(QRectF(-4, 2, 8, 12));
    p.restore();

    QPen tick(QColor(0x7C, 0xD9, 0x5A), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(18, 20), QPointF(21.5, 24), QPointF(28, 14)}));
    return pixmap;
}

} // namespace

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(DrawIcon(size));
    return icon;
}
