#include "LanguagePlatform.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <string>

namespace LanguagePlatform {

// Windows keeps the user's language in its settings, not in the environment.
QString userLanguage() {
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_ENGLISH ? "en" : "zh_CN";
}

QString programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return QFileInfo(QDir::fromNativeSeparators(QString::fromStdWString(path))).absolutePath();
}

} // namespace LanguagePlatform
