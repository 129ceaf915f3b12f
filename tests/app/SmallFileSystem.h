#pragma once

#include <QString>

// A small tmpfs of our own, in the private mount namespace of netns-run.sh;
// unmounted with the object. Windows mounts nothing: there the folder stays
// on its volume, cannot be filled, and is made read-only file by file with the
// read-only attribute (SmallFileSystemWindows.cpp), which Windows keeps even
// for its administrators.
class SmallFileSystem final {
public:
    SmallFileSystem(const QString& folder, const char* options);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    bool makeReadOnly() const;

private:
    QString m_folder;
    bool m_mounted = false;
};
