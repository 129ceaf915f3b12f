#pragma once

#include <QString>

// Where the panel list HMIInfo.xml lives. A portable copy keeps it beside the
// program, as it always has: when the program's folder is writable or already
// holds a list. Otherwise it lives in the user's data folder
// ($XDG_DATA_HOME/OrvMonitor), made on the first save. The folder an installed
// copy runs from never counts as writable, so root running the package writes
// nothing among its files.
class ListFileLocation final {
public:
    explicit ListFileLocation(const QString& programFolder);
    ListFileLocation(const QString& programFolder, const QString& installedProgramFolder);

    QString filePath() const { return m_filePath; }
    bool isPortable() const { return m_portable; }
    // The program's folder may be written: writable, and not the folder an installed copy runs from.
    bool programFolderWritable() const { return m_programFolderWritable; }
    // Makes the folder of a list before it is saved; false when it cannot.
    static bool makeFolderFor(const QString& listFilePath);
    // The window caption, naming the list when it is not beside the program.
    QString caption(const QString& windowCaption) const;

private:
    bool m_portable = true;
    bool m_programFolderWritable = false;
    QString m_filePath;
};
