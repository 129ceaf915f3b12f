#pragma once

// What tells that a file changed on disk: its modification time, size and identity (inode, or the
// file index on Windows). Only a regular file has a stamp: a device or FIFO named by the path would
// never end when read.

#include <cstdint>
#include <optional>
#include <string>

struct FileStamp final {
    std::int64_t modifiedNs = 0;
    std::int64_t size = -1;
    std::uint64_t identity = 0;

    bool operator==(const FileStamp&) const = default;

    // The stamp of the file at the narrow path; nullopt with the reason in `why`.
    static std::optional<FileStamp> of(const std::string& path, std::string& why);
};
