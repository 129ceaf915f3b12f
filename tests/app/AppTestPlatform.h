#pragma once

// What the window tests ask of the platform, with a POSIX and a Windows half (AppTestPlatformPosix.cpp,
// AppTestPlatformWindows.cpp).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace AppTestPlatform {

// The built viewer (the folder Telvane beside the test program) made available in another program folder: a
// link on POSIX; on Windows, where links to folders need rights a user may lack, a folder of hard links to its
// files (copies across volumes).
bool provideRemoteView(const QString& programFolder);
// The viewer taken out of that program folder again, leaving the built one alone.
bool removeRemoteView(const QString& programFolder);

// The variables that name the temporary directory: TMPDIR on POSIX; TMP and TEMP on Windows, which ignores
// TMPDIR.
QStringList temporaryDirectoryVariables();
// Sets or, with an empty value, removes a variable for this process and the programs it starts.
void setEnvironmentVariable(const QString& name, const QByteArray& value);

// The id of the first running process whose program file has this name.
std::optional<qint64> firstProcessNamed(const QString& executableName);
bool processRunning(qint64 id);

// Null when this process can switch its texts to the locale's language; else why not. Windows takes the
// language from the user's settings when a program starts, so a test in the other language runs in a
// process started under another LANG.
const char* languageUnavailable(const QByteArray& locale);

// Null when a file with the read-only attribute (SmallFileSystem::makeReadOnly) refuses writes; else why it
// does not. Wine keeps the attribute as the file's Unix mode, which root ignores.
const char* readOnlyFilesWritable();

// The whole file, read so that the program can replace it meanwhile: Windows refuses to replace a file that a
// reader holds open without FILE_SHARE_DELETE, as QFile does.
QByteArray readSharingAll(const QString& path);

// The file held open by another reader that allows no one else in (Windows' sharing modes); released with the
// object. Null where files cannot be held so (POSIX).
std::shared_ptr<void> holdOpenWithoutSharing(const QString& path);

} // namespace AppTestPlatform
