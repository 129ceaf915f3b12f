/*
 * Locates, ends and starts the outside remote-view program by an executable name that differs only
 * by platform.
 */
#include "RemoteView.h"

#include "ProgramPlatform.h"

#include <QProcess>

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
    // Built with '/', which Qt's process and file calls accept on Windows as well.
    return programFolder + "/Telvane/" + remoteViewExecutableName();
}

void EndRunningRemoteView() {
    ProgramPlatform::endRunningProgram(kExecutable);
}

bool StartRemoteView(const QString& program, const QString& argumentText) {
    // Called before every start, so a new instance never runs beside an older one.
    EndRunningRemoteView();
    // Split at every single space, as a command line without quoting would be.
    const QStringList words = argumentText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // SkipEmptyParts makes "a  b" two words, "a" and "b"; quotes are not honoured, so a quoted "x
    // y" also becomes two words.
    return QProcess::startDetached(program, words);
}
