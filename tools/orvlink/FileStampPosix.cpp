/*
 * Fills the stamp from stat, which follows symbolic links. A path that cannot be stat'ed, or that
 * names no regular file, gives nullopt with its reason; seconds and nanoseconds join into one
 * count.
 */
#include "FileStamp.h"

#include <sys/stat.h>

std::optional<FileStamp> FileStamp::of(const std::string& path, std::string& why) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        why = "it is gone or cannot be reached";
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        why = "it is not a regular file";
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.modifiedNs = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.size = status.st_size;
    stamp.identity = status.st_ino;
    return stamp;
}
