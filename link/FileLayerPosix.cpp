/*
 * Paths pass through unchanged as narrow text, and files are raw descriptors. The picture cache is
 * the temporary folder itself only when nobody else can write there; otherwise it is a per-user
 * 0700 subfolder that must be a real directory owned by the effective user.
 */
#include "FileLayer.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace FileLayer {

std::filesystem::path pathFromNarrow(const std::string& narrow) {
    return std::filesystem::path(narrow);
}

std::string narrowFromPath(const std::filesystem::path& path) {
    return path.string();
}

bool copyReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    // The error-code overload returns false instead of throwing.
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
}

File createFile(const std::filesystem::path& path) {
    // O_NOFOLLOW makes the open fail when the name is a symbolic link; O_CLOEXEC keeps the
    // descriptor out of child processes.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
}

bool writeAll(File file, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(file), bytes, size);
        // An interrupted write is retried. A write of zero bytes counts as failure, so the loop
        // cannot spin forever.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool closeFile(File file) {
    return ::close(static_cast<int>(file)) == 0;
}

std::filesystem::path temporaryFolder() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    // When temp_directory_path fails, /tmp is used instead.
    return error ? std::filesystem::path("/tmp") : folder;
}

namespace {

bool isOwnPrivateFolder(const std::filesystem::path& folder) {
    struct stat status {};
    // lstat, not stat, so a link at the name is refused rather than followed; 077 covers every
    // group and other permission bit.
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 077) == 0;
}

} // namespace

std::optional<std::filesystem::path> pictureCache(const std::filesystem::path& temporary) {
    struct stat status {};
    if (::stat(temporary.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    // Private only when nobody else may plant a folder in it: ours, written by us alone.
    if (status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return temporary;
    // For example, effective uid 1000 in /tmp gives /tmp/orvmonitor-1000.
    const std::filesystem::path own = temporary / ("orvmonitor-" + std::to_string(::geteuid()));
    // An existing entry is accepted here and checked next, so a folder or link another user placed
    // is refused.
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!isOwnPrivateFolder(own))
        return std::nullopt;
    return own;
}

std::optional<std::filesystem::path> makePrivateFolder(const std::filesystem::path& parent) {
    // mkdtemp replaces the six X characters in place and creates the folder with mode 0700.
    std::string pattern = (parent / ".orvXXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    return std::filesystem::path(pattern);
}

} // namespace FileLayer
