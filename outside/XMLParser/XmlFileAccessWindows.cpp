#include "XmlFileAccess.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace XmlFileAccess {

namespace {

// Writes straight to the file, remembering whether every write succeeded.
class HandleWriter final : public pugi::xml_writer {
public:
    explicit HandleWriter(HANDLE file) : m_file(file) {}
    bool failed() const { return m_failed; }

    void write(const void* data, size_t size) override {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0 && !m_failed) {
            const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
            DWORD written = 0;
            m_failed = !::WriteFile(m_file, bytes, chunk, &written, nullptr) || written == 0;
            bytes += written;
            size -= written;
        }
    }

private:
    HANDLE m_file;
    bool m_failed = false;
};

// A name of its own beside the target; CREATE_NEW makes sure nobody else's file is taken.
HANDLE createTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = L".orvsave-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(counter++) + L"-" + std::to_wstring(::GetTickCount());
        temporary = target.parent_path() / name;
        HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

// A reader holding the list for a moment (a virus scanner, an indexer, another program reading it) makes the
// move fail with a sharing or access error: it is tried again for about half a second before the save fails.
bool moveOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    constexpr int kAttempts = 20;
    constexpr DWORD kPauseMilliseconds = 25;
    for (int attempt = 1;; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = ::GetLastError();
        if (attempt == kAttempts || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED))
            return false;
        ::Sleep(kPauseMilliseconds);
    }
}

} // namespace

// pugixml opens the wide name itself, in binary mode.
pugi::xml_parse_result load(pugi::xml_document& document, const std::filesystem::path& path, unsigned options) {
    return document.load_file(path.c_str(), options);
}

// rename() cannot replace an existing file on Windows; MoveFileExW can, and
// with MOVEFILE_WRITE_THROUGH returns only once the move is on the disk. A
// read-only list stays as it is, as Windows keeps it (Wine would replace it).
bool replace(const std::filesystem::path& path, const pugi::xml_document& document, unsigned flags) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return false;
    std::filesystem::path temporary;
    HANDLE file = createTemporaryBeside(path, temporary);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    HandleWriter writer(file);
    document.save(writer, "\t", flags, pugi::encoding_utf8);
    bool written = !writer.failed() && ::FlushFileBuffers(file);
    written = ::CloseHandle(file) && written;
    if (!written || !moveOver(temporary, path)) {
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace XmlFileAccess
