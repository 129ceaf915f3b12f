#include "ListFileLocation.h"

#include <InstallPaths.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

const QString kListFileName = QStringLiteral("HMIInfo.xml");

bool sameFolder(const QString& a, const QString& b) {
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// Found by making a file there: on Windows, Qt's writable flag of a folder reads only its read-only
// attribute, so Program Files looks writable to a user who may not write there.
bool takesNewFiles(const QString& folder) {
    QTemporaryFile probe(folder + QStringLiteral("/.orvmonitor-probe-XXXXXX"));
    return probe.open();
}

} // namespace

ListFileLocation::ListFileLocation(const QString& programFolder)
    : ListFileLocation(programFolder, QStringLiteral(ORV_INSTALLED_PROGRAM_DIR)) {}

ListFileLocation::ListFileLocation(const QString& programFolder, const QString& installedProgramFolder) {
    const QString besideProgram = programFolder + '/' + kListFileName;
    // The installed folder is never tried, so root running the package makes no file there.
    m_programFolderWritable = !sameFolder(programFolder, installedProgramFolder) && takesNewFiles(programFolder);
    const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    m_portable = m_programFolderWritable || QFileInfo::exists(besideProgram) || userFolder.isEmpty();
    m_filePath = m_portable ? besideProgram : userFolder + '/' + kListFileName;
}

bool ListFileLocation::makeFolderFor(const QString& listFilePath) {
    return QDir().mkpath(QFileInfo(listFilePath).absolutePath());
}

QString ListFileLocation::caption(const QString& windowCaption) const {
    return m_portable ? windowCaption : windowCaption + QStringLiteral(" - ") + QDir::toNativeSeparators(m_filePath);
}
