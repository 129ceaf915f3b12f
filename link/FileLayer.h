#pragma once

// The library's platform calls on files and folders, beside SocketLayer for
// sockets: ownership and permissions, which std::filesystem does not check,
// and the file system's names for the interface's narrow text. A POSIX and a
// Windows half (FileLayerPosix.cpp, FileLayerWindows.cpp).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace FileLayer {

// The path that narrow text at the interface names, and back. On Windows the
// text is in the ANSI code page, which std::filesystem::path would read as
// UTF-8; a path too long for the classic calls gets the long-path prefix there.
std::filesystem::path pathFromNarrow(const std::string& narrow);
std::string narrowFromPath(const std::filesystem::path& path);

// Copies `from` over `to`, replacing it (GCC's std::filesystem cannot replace
// a file on Windows). True when `to` is now the copy.
bool copyReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// A file written in binary mode: a descriptor on Linux, a handle on Windows.
using File = std::intptr_t;
inline constexpr File kNoFile = -1;
// Creates or empties the file, never through a link at its name; kNoFile when it cannot.
File createFile(const std::filesystem::path& path);
bool writeAll(File file, const void* data, std::size_t size);
// False when what was written could not be flushed.
bool closeFile(File file);

// The user's temporary directory: TMPDIR (else /tmp) on Linux, GetTempPathW on
// Windows.
std::filesystem::path temporaryFolder();

// The folder that holds picture downloads: `temporary` itself when only its
// owner may write there, else a folder of the user's own inside it (made with
// mode 0700 if missing; refused when it is a link, not ours, or open to
// others), so that another user's folder is never taken as a download.
// On Windows the temporary directory is the user's own: `temporary` itself.
std::optional<std::filesystem::path> pictureCache(const std::filesystem::path& temporary);

// A new folder with a short unique name inside `parent`, only the owner may
// enter it (on Windows: with the access of `parent`, the user's own).
std::optional<std::filesystem::path> makePrivateFolder(const std::filesystem::path& parent);

} // namespace FileLayer
