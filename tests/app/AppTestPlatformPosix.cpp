#include "AppTestPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace AppTestPlatform {

bool provideRemoteView(const QString& programFolder) {
    return QFile::link(QCoreApplication::applicationDirPath() + "/Telvane", programFolder + "/Telvane");
}

bool removeRemoteView(const QString& programFolder) {
    // The link only: removing through it would empty the built viewer's folder.
    return QFile::remove(programFolder + "/Telvane");
}

QStringList temporaryDirectoryVariables() {
    return {QStringLiteral("TMPDIR")};
}

void setEnvironmentVariable(const QString& name, const QByteArray& value) {
    if (value.isEmpty())
        qunsetenv(name.toLatin1().constData());
    else
        qputenv(name.toLatin1().constData(), value);
}

std::optional<qint64> firstProcessNamed(const QString& executableName) {
    std::vector<qint64> ids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (bool number = false; entry.toLongLong(&number), number)
            ids.push_back(entry.toLongLong());
    std::sort(ids.begin(), ids.end());
    for (qint64 id : ids)
        if (QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(id))).fileName() == executableName)
            return id;
    return std::nullopt;
}

bool processRunning(qint64 id) {
    // A process that ended but was not yet waited for keeps its entry without a program file.
    const QString exe = QStringLiteral("/proc/%1/exe").arg(id);
    return QFileInfo::exists(exe) && !QFile::symLinkTarget(exe).isEmpty();
}

const char* languageUnavailable(const QByteArray&) {
    return nullptr;
}

// A read-only file system refuses even root.
const char* readOnlyFilesWritable() {
    return nullptr;
}

QByteArray readSharingAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::shared_ptr<void> holdOpenWithoutSharing(const QString&) {
    return nullptr;
}

} // namespace AppTestPlatform
