/*
 * Nothing is mounted here: the folder is only created, and the options are ignored. Read-only
 * means setting the read-only attribute on each file below it, including hidden and system files.
 * The destructor clears that attribute again.
 */
#include "SmallFileSystem.h"

#include <QDir>
#include <QDirIterator>

#include <windows.h>

namespace {

bool setReadOnly(const QString& folder, bool readOnly) {
    bool all = true;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const std::wstring path = QDir::toNativeSeparators(files.next()).toStdWString();
        // The call comes before "&& all", so one failure does not skip the remaining files; the
        // result is false if any file failed.
        all = ::SetFileAttributesW(path.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) && all;
    }
    return all;
}

} // namespace

SmallFileSystem::SmallFileSystem(const QString& folder, const char*) : m_folder(folder) {
    m_mounted = QDir().mkpath(folder);
}

// Writable again, so that the test's folder can be removed.
SmallFileSystem::~SmallFileSystem() {
    setReadOnly(m_folder, false);
}

bool SmallFileSystem::makeReadOnly() const {
    return setReadOnly(m_folder, true);
}
