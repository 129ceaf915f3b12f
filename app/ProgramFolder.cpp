/*
 * Gives the platform's program folder as a QString; an empty one stays empty, since QDir would
 * read an empty path as ".".
 */
#include "ProgramFolder.h"

#include "ProgramPlatform.h"

#include <QDir>

QString ProgramFolder() {
    const std::filesystem::path folder = ProgramPlatform::programFolder();
    return folder.empty() ? QString() : QDir(folder).path();
}
