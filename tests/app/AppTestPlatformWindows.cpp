/*
 * Windows side of the test platform layer. It gives each program folder its own tree of the built
 * viewer, points both temporary-directory variables at a folder, and finds processes through a
 * Toolhelp snapshot. It also opens files with explicit share modes. Both process lookups go
 * through forEachProcess, which walks one snapshot until the visitor returns true.
 * readOnlyFilesWritable probes the file system once per process and keeps the answer.
 * holdOpenWithoutSharing returns its handle inside a shared_ptr whose deleter closes it.
 */
#include "AppTestPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>

namespace AppTestPlatform {

// Mirrors the viewer's tree file by file: each file's path relative to the source is appended to
// the target, so source + "/sub/a.dll" becomes target + "/sub/a.dll", after its parent folders are
// made. A hard link is tried first and a copy only when that fails. The first folder or file that
// cannot be made returns false and leaves what was already placed.
bool provideRemoteView(const QString& programFolder) {
    const QString source = QCoreApplication::applicationDirPath() + "/Telvane";
    const QString target = programFolder + "/Telvane";
    QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString copy = target + file.mid(source.size());
        if (!QDir().mkpath(QFileInfo(copy).absolutePath()))
            return false;
        // A link to the same file where the volume allows, as cheap as the POSIX link of the folder.
        if (!::CreateHardLinkW(QDir::toNativeSeparators(copy).toStdWString().c_str(),
                               QDir::toNativeSeparators(file).toStdWString().c_str(), nullptr) &&
            !QFile::copy(file, copy))
            return false;
    }
    // A source with no files, or no source folder at all, also gives true, because the loop never
    // runs.
    return true;
}

bool removeRemoteView(const QString& programFolder) {
    // Removes the whole mirrored tree; for hard-linked files only this folder's names go, and the
    // built viewer's own files stay.
    return QDir(programFolder + "/Telvane").removeRecursively();
}

QStringList temporaryDirectoryVariables() {
    // Both names are redirected, so either one a reader consults points at the same folder.
    return {QStringLiteral("TMP"), QStringLiteral("TEMP")};
}

// Both the C library's copy of the environment and the process's, which GetTempPathW and the programs started
// read.
void setEnvironmentVariable(const QString& name, const QByteArray& value) {
    const std::wstring wideName = name.toStdWString();
    // An empty value unsets the variable in both places: _wputenv_s removes the C library's entry
    // for an empty string, and SetEnvironmentVariableW deletes the process's entry for a null
    // value.
    const std::wstring wideValue = QString::fromLocal8Bit(value).toStdWString();
    ::_wputenv_s(wideName.c_str(), wideValue.c_str());
    ::SetEnvironmentVariableW(wideName.c_str(), value.isEmpty() ? nullptr : wideValue.c_str());
}

namespace {

// Calls `visit` with each running process's id and program file name until it returns true.
template <typename Visit> void forEachProcess(Visit visit) {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // If no snapshot can be taken, the visitor is never called, and both lookups then report no
    // process.
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32W entry{};
    // dwSize must be set before Process32FirstW, or the call fails.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
        if (visit(qint64(entry.th32ProcessID), QString::fromWCharArray(entry.szExeFile)))
            break;
    ::CloseHandle(snapshot);
}

} // namespace

std::optional<qint64> firstProcessNamed(const QString& executableName) {
    std::optional<qint64> found;
    forEachProcess([&](qint64 id, const QString& name) {
        // Names are compared without case, as Windows file names are; the first match in snapshot
        // order stops the walk.
        if (name.compare(executableName, Qt::CaseInsensitive) == 0)
            found = id;
        return found.has_value();
    });
    return found;
}

bool processRunning(qint64 id) {
    bool running = false;
    // The assignment records the match and also stops the walk. When no id matches, the last visit
    // leaves it false.
    forEachProcess([&](qint64 runningId, const QString&) { return running = runningId == id; });
    return running;
}

const char* languageUnavailable(const QByteArray& locale) {
    // Returns a skip reason when the wanted locale and the user's UI language disagree about
    // English. For example, "zh_CN.UTF-8" with an English UI gives englishWanted false and english
    // true, so the zh_CN hint is returned. Only the primary language is compared, so any "en"
    // locale counts as English.
    const bool englishWanted = locale.startsWith("en");
    const bool english = PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_ENGLISH;
    if (englishWanted == english)
        return nullptr;
    return englishWanted ? "Windows keeps the language the program started with: run under LANG=en_US.UTF-8"
                         : "Windows keeps the language the program started with: run under LANG=zh_CN.UTF-8";
}

const char* readOnlyFilesWritable() {
    // The lambda runs once per process; later calls return the kept pointer.
    static const char* const writable = [] {
        QTemporaryDir folder;
        // Makes a read-only file in a throwaway folder, then tries to open it for appending. A
        // refused open gives null; an open that succeeds gives the message.
        const std::wstring file = QDir::toNativeSeparators(folder.filePath(QStringLiteral("probe"))).toStdWString();
        ::CloseHandle(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY,
                                    nullptr));
        // The attribute is reset before the result is checked, so QTemporaryDir can delete the
        // probe when the lambda returns.
        const HANDLE opened = ::CreateFileW(file.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (opened == INVALID_HANDLE_VALUE)
            return static_cast<const char*>(nullptr);
        ::CloseHandle(opened);
        return "a read-only file takes writes here: Wine keeps the read-only attribute as the file's Unix mode, "
               "which root (the user inside tests/netns-run.sh) writes past";
    }();
    return writable;
}

QByteArray readSharingAll(const QString& path) {
    // Every share flag is passed, so the read succeeds while another handle holds the file for
    // writing or deleting. A file that cannot be opened gives an empty array.
    const HANDLE file = ::CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    QByteArray content;
    char buffer[4096];
    DWORD got = 0;
    // Reads 4096 bytes at a time until ReadFile fails or reports zero bytes, which marks the end
    // of the file.
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, int(got));
    ::CloseHandle(file);
    return content;
}

std::shared_ptr<void> holdOpenWithoutSharing(const QString& path) {
    // A share mode of zero makes other opens of the path fail until the last copy of the returned
    // pointer is released and its deleter closes the handle. The result is null when the file
    // cannot be opened.
    const HANDLE file = ::CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ, 0,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::shared_ptr<void>(file, [](void* handle) { ::CloseHandle(handle); });
}

} // namespace AppTestPlatform
