#pragma once

// A 160 x 120 view of one SVG picture: drawn where Qt has its SVG module (SvgViewPosix.cpp), named only
// where it has not (SvgViewWindows.cpp: the Qt for mingw-w64 is built without it).

#include <QString>
#include <QWidget>

QWidget* svgView(const QString& path);
