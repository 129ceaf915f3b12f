#pragma once

// What the language library asks of the platform, with a POSIX and a Windows half
// (LanguagePlatformPosix.cpp, LanguagePlatformWindows.cpp).

#include <QString>

namespace LanguagePlatform {

// "en" when the user's language is English, else "zh_CN".
QString userLanguage();
// The folder of the running program file.
QString programFolder();

} // namespace LanguagePlatform
