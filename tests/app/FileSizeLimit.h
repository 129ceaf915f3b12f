#pragma once

#include <QtGlobal>

// Stops this process's writes beyond a file size, as a full disk does part-way
// through a write (RLIMIT_FSIZE, its signal ignored), until the object ends.
// Windows has no such limit: there the object is never active.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return m_active; }

private:
    bool m_active = false;
};
