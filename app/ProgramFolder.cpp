#include "ProgramFolder.h"

#include <QFile>

QString ProgramFolder() {
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const qsizetype slash = program.lastIndexOf('/');
    return slash > 0 ? program.left(slash) : QString();
}
