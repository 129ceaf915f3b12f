/*
 * Returns a framed, centred placeholder label, fixed at 160 x 120, ignoring the path.
 */
#include "SvgView.h"

#include <QLabel>

QWidget* svgView(const QString& path) {
    Q_UNUSED(path);
    auto* label = new QLabel(QStringLiteral("(SVG picture)"));
    label->setFixedSize(160, 120);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Box);
    return label;
}
