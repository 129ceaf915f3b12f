/*
 * Finds a program among running processes by listing the numeric entries of /proc and reading each
 * one's exe link. It sends SIGTERM to the first match in ascending process id order.
 */
#include "ProgramPlatform.h"

#include <algorithm>
#include <csignal>
#include <string>
#include <system_error>
#include <vector>

#include <sys/types.h>

namespace fs = std::filesystem;

namespace {

std::vector<pid_t> runningProcessIds() {
    std::vector<pid_t> ids;
    std::error_code error;
    // With the error-code overload an unreadable /proc yields no entries instead of throwing, so
    // nothing is ended.
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            ids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    // Sorting makes the first match the lowest process id.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The program file of a process; empty for processes of other users and for those gone meanwhile.
fs::path programFileOf(pid_t id) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(id) + "/exe", error);
}

} // namespace

namespace ProgramPlatform {

bool endRunningProgram(std::string_view executableName) {
    for (pid_t id : runningProcessIds()) {
        // Only the final file name is compared, exactly; an exe link that cannot be read gives an
        // empty path.
        if (programFileOf(id).filename() == fs::path(executableName))
            return ::kill(id, SIGTERM) == 0;
    }
    return false;
}

fs::path programFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    // A failed read returns an empty path rather than the parent of nothing.
    return error ? fs::path() : program.parent_path();
}

} // namespace ProgramPlatform
