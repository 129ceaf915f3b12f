/*
 * Derives dialog-unit bases from a font's metrics, converts rectangles and sizes with them, and
 * gives the application font at a chosen size.
 */
#include "DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>

DialogUnits::DialogUnits(const QFont& font) {
    QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters over 26 give twice the average width, and (n+1)/2 halves it, rounding up. For
    // example, 364 px gives 14, then 7.
    m_baseX = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    m_baseY = metrics.height();
}

QRect DialogUnits::rect(int x, int y, int width, int height) const {
    return QRect(toX(x), toY(y), toX(width), toY(height));
}

QSize DialogUnits::size(int width, int height) const {
    return QSize(toX(width), toY(height));
}

QFont dialogFont(int pointSize) {
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    return font;
}
