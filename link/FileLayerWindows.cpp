/*
 * Maps the program's narrow text to Windows wide paths and back, and wraps the Win32 calls for
 * copying, writing files, finding the temporary folder and making a new folder. pathFromNarrow
 * prefixes long drive paths and narrowFromPath strips that prefix, so the prefix does not reach
 * the narrow text. A File holds the Win32 handle, or kNoFile when creation failed.
 */
#include "FileLayer.h"

#include "NarrowText.h"

#include <windows.h>

#include <random>
#include <string_view>

namespace FileLayer {

namespace {

constexpr std::wstring_view kLongPathPrefix = L"\\\\?\\";
// Folders must leave room for an 8.3 name below them.
constexpr std::size_t kClassicPathLimit = MAX_PATH - 12;

bool isDrivePath(const std::wstring& path) {
    // Matches "X:\" or "X:/" only; relative, UNC and already prefixed paths fail, so none of them
    // gets the prefix.
    return path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

// The classic calls stop at MAX_PATH; a full path with the prefix goes on to
// about 32767 characters, but only with backslashes and nothing to resolve.
std::wstring withLongPathPrefix(std::wstring path) {
    // With MAX_PATH at 260 the limit is 248: a 248-character drive path gets the prefix, a
    // 247-character one does not.
    if (path.size() < kClassicPathLimit || !isDrivePath(path))
        return path;
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    return std::wstring(kLongPathPrefix) + path;
}

std::wstring withoutLongPathPrefix(std::wstring path) {
    // Only a drive path loses the prefix; other prefixed forms come back unchanged.
    if (path.starts_with(kLongPathPrefix) && isDrivePath(path.substr(kLongPathPrefix.size())))
        path.erase(0, kLongPathPrefix.size());
    return path;
}

std::wstring wideFromNarrow(const std::string& narrow) {
    // Goes through UTF-32, so bad input becomes U+FFFD instead of failing; wchar_t is 16 bits
    // here, so units copy one for one.
    const std::u16string units = NarrowText::encodeUtf16(NarrowText::fromNarrow(narrow));
    return std::wstring(units.begin(), units.end());
}

std::string narrowFromWide(const std::wstring& wide) {
    return NarrowText::toNarrow(NarrowText::decodeUtf16(std::u16string(wide.begin(), wide.end())));
}

} // namespace

std::filesystem::path pathFromNarrow(const std::string& narrow) {
    return std::filesystem::path(withLongPathPrefix(wideFromNarrow(narrow)));
}

std::string narrowFromPath(const std::filesystem::path& path) {
    return narrowFromWide(withoutLongPathPrefix(path.wstring()));
}

bool copyReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // FALSE for the fail-if-exists flag lets the copy overwrite an existing target.
    return ::CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

File createFile(const std::filesystem::path& path) {
    // CREATE_ALWAYS truncates an existing file; the reparse-point flag opens a link itself rather
    // than its target.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return file == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<File>(file);
}

bool writeAll(File file, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile takes a 32-bit count, so the data goes in chunks of at most 256 MiB.
        const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        // Success with zero bytes written counts as failure, or the loop would never end; a short
        // write only advances the pointer.
        if (!::WriteFile(reinterpret_cast<HANDLE>(file), bytes, chunk, &written, nullptr) || written == 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

bool closeFile(File file) {
    return ::CloseHandle(reinterpret_cast<HANDLE>(file)) != 0;
}

std::filesystem::path temporaryFolder() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    // GetTempPathW returns the size it needs when the buffer is too short, so a larger result
    // means one retry at that size.
    DWORD length = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length > folder.size()) {
        folder.resize(length);
        length = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    }
    folder.resize(length <= folder.size() ? length : 0);
    return std::filesystem::path(withLongPathPrefix(folder));
}

// Windows' temporary directory is the user's own (inside the profile), so the
// downloads go straight into it.
std::optional<std::filesystem::path> pictureCache(const std::filesystem::path& temporary) {
    const DWORD attributes = ::GetFileAttributesW(temporary.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return std::nullopt;
    return temporary;
}

// A new folder inherits the access of its parent, the user's own.
std::optional<std::filesystem::path> makePrivateFolder(const std::filesystem::path& parent) {
    static constexpr std::wstring_view kLetters = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device entropy;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    // Up to 100 random names out of 36^6; only a name already taken tries again, and any other
    // error stops at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = L".orv";
        for (int i = 0; i < 6; ++i)
            name += kLetters[pick(entropy)];
        const std::filesystem::path folder = parent / name;
        if (::CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace FileLayer
