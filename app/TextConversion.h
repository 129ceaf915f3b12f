#pragma once

#include <QString>

#include <string>

// Window text (UTF-16) to and from the locale's narrow encoding, the encoding
// of every string handed to the library. Characters the narrow encoding cannot
// hold become '?'.
std::string WideToAnsi(const QString& wide);
QString AnsiToWide(const std::string& narrow);
