#pragma once

#include <QIcon>

// The program's icon at 16, 32, 48, 64, 128 and 256 pixels, all from
// OrvMonitor.svg: drawn from it where Qt has its SVG module
// (ProgramIconPosix.cpp), read from the program's icon resource, made from it at
// build time, on Windows (ProgramIconWindows.cpp).
QIcon ProgramIcon();
