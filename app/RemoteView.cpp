#include "RemoteView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <vector>

namespace {
#if defined(_WIN32)
constexpr const char* kExecutable = "Telvane.exe";
#else
constexpr const char* kExecutable = "Telvane";
#endif
} // namespace

QString remoteViewExecutableName() {
    return QString::fromLatin1(kExecutable);
}

QString remoteViewProgramPath(const QString& programFolder) {
    return programFolder + "/Telvane/" + remoteViewExecutableName();
}

void EndRunningRemoteView() {
    QDir proc(QStringLiteral("/proc"));
    std::vector<qint64> pids;
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        qint64 pid = entry.toLongLong(&numeric);
        if (numeric)
            pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    for (qint64 pid : pids) {
        const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (!executable.isEmpty() && QFileInfo(executable).fileName() == remoteViewExecutableName()) {
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            return;
        }
    }
}

bool StartRemoteView(const QString& program, const QString& argumentText) {
    EndRunningRemoteView();
    // Split at every single space, as a command line without quoting would be.
    const QStringList words = argumentText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QProcess::startDetached(program, words);
}
