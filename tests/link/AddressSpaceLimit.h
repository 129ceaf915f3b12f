#pragma once

// Runs a library call in a child process whose address space may grow only by
// a given amount, so that a call which would need more shows as an abort or an
// escaping exception instead of taking the test process with it.

#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers reserve address space of their own: such limits mean nothing there.
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

// How the child ended: "returned N", "exception" or "signal N".
inline std::string runUnderAddressSpaceLimit(rlim_t headroom, const std::function<int()>& call) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60); // bounded, not for ever
        std::ifstream statm("/proc/self/statm");
        rlim_t pages = 0;
        statm >> pages;
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
        ::setrlimit(RLIMIT_AS, &limit);
        try {
            ::_exit(call() & 0x7F);
        } catch (...) {
            ::_exit(0xFF);
        }
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return "no child";
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) == 0xFF)
        return "exception";
    return "returned " + std::to_string(WEXITSTATUS(status));
}
