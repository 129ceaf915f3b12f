#pragma once

#include <QString>

#include <string>

// Window text to and from the narrow text the library speaks, through the
// library's own conversion (UTF-8 on Linux, whatever the locale).
std::string WideToAnsi(const QString& wide);
QString AnsiToWide(const std::string& narrow);
