/*
 * Walks a Toolhelp process snapshot, compares each executable name case-insensitively, and
 * terminates the first match. It also reads the running program's path, growing the buffer until
 * the whole path fits.
 */
#include "ProgramPlatform.h"

#include <string>

#include <windows.h>
#include <tlhelp32.h>

namespace fs = std::filesystem;

namespace {

bool sameFileName(const wchar_t* running, std::string_view wanted) {
    const std::wstring wide(wanted.begin(), wanted.end()); // program names here are plain ASCII
    // Passing -1 lets the call measure the null-terminated running name; TRUE makes the ordinal
    // comparison ignore case.
    return CompareStringOrdinal(running, -1, wide.c_str(), static_cast<int>(wide.size()), TRUE) == CSTR_EQUAL;
}

bool endProcess(DWORD id) {
    const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id);
    if (process == nullptr)
        return false;
    // Exit code 1 is given to the ended process; the handle is closed whether termination
    // succeeded or not.
    const bool ended = TerminateProcess(process, 1) != 0;
    CloseHandle(process);
    return ended;
}

// The path of the running program; GetModuleFileNameW truncates silently, returning the buffer's size, when
// the buffer is too small.
std::wstring programFile() {
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        // A length below the buffer size means the path fit. For example, a 300-character path in
        // a 260-character buffer returns 260, so the buffer doubles to 520 and the call repeats. A
        // failure returns 0, leaving an empty string.
        if (length < file.size()) {
            file.resize(length);
            return file;
        }
        file.resize(file.size() * 2);
    }
}

} // namespace

namespace ProgramPlatform {

bool endRunningProgram(std::string_view executableName) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32W entry{};
    // dwSize must be set before Process32FirstW or the enumeration fails.
    entry.dwSize = sizeof entry;
    bool ended = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (sameFileName(entry.szExeFile, executableName)) {
            ended = endProcess(entry.th32ProcessID);
            break;
        }
    }
    // The snapshot is closed on every path after it was made, match or not.
    CloseHandle(snapshot);
    return ended;
}

fs::path programFolder() {
    const std::wstring program = programFile();
    return program.empty() ? fs::path() : fs::path(program).parent_path();
}

} // namespace ProgramPlatform
