#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Dialog units of a font: a quarter of the average character width across,
// an eighth of the character height down. Our dialogs are laid out in them.
class DialogUnits final {
public:
    explicit DialogUnits(const QFont& font);
    QRect rect(int x, int y, int width, int height) const;
    QSize size(int width, int height) const;

private:
    int toX(int units) const { return (units * m_baseX + 2) / 4; }
    int toY(int units) const { return (units * m_baseY + 4) / 8; }
    int m_baseX = 0;
    int m_baseY = 0;
};

// The font our dialogs use, at the given size in points.
QFont dialogFont(int pointSize);
