/*
 * Builds the stamp on Windows from a handle opened with no access rights, after converting the
 * narrow path to UTF-16. The two 32-bit halves of the write time, size and file index are joined
 * into 64-bit values, and the time is scaled to nanoseconds.
 */
#include "FileStamp.h"

#include <NarrowText.h>

#include <windows.h>

namespace {

std::wstring widePath(const std::string& narrow) {
    const std::u16string wide = NarrowText::encodeUtf16(NarrowText::fromNarrow(narrow));
    return std::wstring(wide.begin(), wide.end());
}

// For example, high 1 and low 5 give 4294967296 + 5 = 4294967301.
std::int64_t joined(DWORD high, DWORD low) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

} // namespace

// Opened without asking for access, shared every way, so a writer of the list is never in its way.
std::optional<FileStamp> FileStamp::of(const std::string& path, std::string& why) {
    // FILE_FLAG_BACKUP_SEMANTICS lets a directory open as well, so it is the attribute test below,
    // not this open, that turns a directory away.
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = "it is gone or cannot be reached";
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(file, &information) != 0;
    const bool regular = known && ::GetFileType(file) == FILE_TYPE_DISK &&
                         (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    ::CloseHandle(file);
    if (!known) {
        why = "it is gone or cannot be reached";
        return std::nullopt;
    }
    if (!regular) {
        why = "it is not a regular file";
        return std::nullopt;
    }
    FileStamp stamp;
    // FILETIME counts 100 ns steps.
    stamp.modifiedNs =
        joined(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime) * 100;
    stamp.size = joined(information.nFileSizeHigh, information.nFileSizeLow);
    stamp.identity = static_cast<std::uint64_t>(joined(information.nFileIndexHigh, information.nFileIndexLow));
    return stamp;
}
