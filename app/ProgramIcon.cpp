/*
 * Paints the program's icon in code at six sizes, each drawn at its own size rather than scaled
 * from one: a rounded dark bezel, a blue gradient screen with a white trend line, a green status
 * light and a stand. Every shape is placed as a fraction of the side, so the picture keeps its
 * proportions at each size. ProgramIcon gathers the six pixmaps into one QIcon.
 */
#include "ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A panel: a dark bezel around a blue screen with a status light.
QPixmap drawPanel(int size) {
    QPixmap pixmap(size, size);
    // Corners outside the shapes must stay see-through, so the fill comes before any painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A real-valued side keeps the fractions exact: at 16 px the bezel starts at (0.96, 2.24) and
    // is 14.08 by 10.56.
    const qreal s = size;
    QRectF bezel(s * 0.06, s * 0.14, s * 0.88, s * 0.66);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2b, 0x33, 0x3d));
    painter.drawRoundedRect(bezel, s * 0.08, s * 0.08);
    // The screen is inset 0.07 of the side at the top, left and right, but 0.12 at the bottom,
    // which leaves the strip where the light is drawn.
    QRectF screen = bezel.adjusted(s * 0.07, s * 0.07, -s * 0.07, -s * 0.12);
    QLinearGradient glass(screen.topLeft(), screen.bottomRight());
    glass.setColorAt(0, QColor(0x4f, 0xa3, 0xe0));
    glass.setColorAt(1, QColor(0x1d, 0x5f, 0xa8));
    painter.setBrush(glass);
    painter.drawRoundedRect(screen, s * 0.03, s * 0.03);
    // A trend line on the screen.
    if (size >= 32) {
        QPainterPath trend;
        trend.moveTo(screen.left() + screen.width() * 0.08, screen.bottom() - screen.height() * 0.25);
        trend.lineTo(screen.left() + screen.width() * 0.35, screen.top() + screen.height() * 0.45);
        trend.lineTo(screen.left() + screen.width() * 0.6, screen.bottom() - screen.height() * 0.4);
        trend.lineTo(screen.right() - screen.width() * 0.08, screen.top() + screen.height() * 0.2);
        // The pen is 1/24 of the side, never under 1 px: 1.33 px at 32 and 10.67 px at 256.
        painter.setPen(QPen(Qt::white, qMax(1.0, s / 24), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(trend);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x00, 0xd0, 0x40));
    // The light is 7% of the side across, never under 2 px: 16 px gives 1.12, raised to 2.
    const qreal light = qMax(2.0, s * 0.07);
    painter.drawEllipse(QPointF(bezel.center().x(), bezel.bottom() - s * 0.06), light / 2, light / 2);
    // Stand.
    painter.setBrush(QColor(0x55, 0x5f, 0x6b));
    // The bezel ends at 0.80 of the side, so the neck runs from 0.80 to 0.88 and the foot from
    // 0.87 to 0.93.
    painter.drawRect(QRectF(s * 0.42, bezel.bottom(), s * 0.16, s * 0.08));
    painter.drawRoundedRect(QRectF(s * 0.28, bezel.bottom() + s * 0.07, s * 0.44, s * 0.06), s * 0.02, s * 0.02);
    return pixmap;
}

} // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(drawPanel(size));
    return icon;
}
