/*
 * Creates the folder and mounts a tmpfs over it with the caller's options. Remounting read-only
 * keeps what was written, and the destructor lazily detaches the mount only when mounting
 * succeeded.
 */
#include "SmallFileSystem.h"

#include <QDir>

#include <sys/mount.h>

SmallFileSystem::SmallFileSystem(const QString& folder, const char* options) : m_folder(folder) {
    QDir().mkpath(folder);
    m_mounted = ::mount("orvtest", folder.toLocal8Bit().constData(), "tmpfs", 0, options) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    if (m_mounted)
        ::umount2(m_folder.toLocal8Bit().constData(), MNT_DETACH);
}

bool SmallFileSystem::makeReadOnly() const {
    return ::mount(nullptr, m_folder.toLocal8Bit().constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
