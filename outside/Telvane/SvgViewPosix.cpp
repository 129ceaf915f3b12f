/*
 * Returns a new widget drawing the SVG file, fixed at 160 x 120.
 */
#include "SvgView.h"

#include <QSvgWidget>

QWidget* svgView(const QString& path) {
    auto* svg = new QSvgWidget(path);
    svg->setFixedSize(160, 120);
    return svg;
}
