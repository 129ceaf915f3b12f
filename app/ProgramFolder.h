#pragma once

#include <QString>

// The folder of the running program file: home of HMIInfo.xml, Version.INI and
// Telvane. Empty when the program's path cannot be read.
QString ProgramFolder();
