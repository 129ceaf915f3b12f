#include "ProgramIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QIcon ProgramIcon() {
    // Rendered here rather than left to an icon engine plugin, which a
    // machine may lack.
    QSvgRenderer renderer(QStringLiteral(":/OrvMonitor.svg"));
    QIcon icon;
    if (!renderer.isValid())
        return icon;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
