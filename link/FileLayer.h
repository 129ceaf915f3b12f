#pragma once

// The library's platform calls on files and folders, beside SocketLayer for
// sockets: ownership and permissions, which std::filesystem does not check.

#include <filesystem>
#include <optional>

namespace FileLayer {

// The folder that holds picture downloads: `temporary` itself when only its
// owner may write there, else a folder of the user's own inside it (made with
// mode 0700 if missing; refused when it is a link, not ours, or open to
// others), so that another user's folder is never taken as a download.
std::optional<std::filesystem::path> pictureCache(const std::filesystem::path& temporary);

// A new folder with a short unique name inside `parent`, only the owner may
// enter it.
std::optional<std::filesystem::path> makePrivateFolder(const std::filesystem::path& parent);

} // namespace FileLayer
