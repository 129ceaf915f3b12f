#pragma once

#include <QIcon>

// The program's icon, drawn from OrvMonitor.svg (built into the program) at
// 16, 32, 48, 64, 128 and 256 pixels.
QIcon ProgramIcon();
