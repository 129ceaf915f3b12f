#include "LanguagePlatform.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace LanguagePlatform {

// The locale's variables in the order the C library reads them.
QString userLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return QString::fromLocal8Bit(value).startsWith(QLatin1String("en")) ? "en" : "zh_CN";
    }
    return "zh_CN";
}

QString programFolder() {
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

} // namespace LanguagePlatform
