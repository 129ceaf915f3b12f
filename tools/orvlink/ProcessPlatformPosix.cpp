/*
 * Handles the process side on POSIX. It ignores SIGPIPE, raises the soft limit on open files to
 * the hard limit, and blocks SIGINT and SIGTERM in the calling thread, so that only sigwait
 * receives them.
 */
#include "ProcessPlatform.h"

#include <csignal>
#include <pthread.h>
#include <sys/resource.h>

namespace ProcessPlatform {

namespace {

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

void prepare() {
    // A write to a closed peer then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

void raiseSocketLimit() {
    rlimit limit{};
    // The limit is raised only when below the hard limit; a failure leaves it unchanged.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Threads started later inherit the mask, so the signals reach only sigwait.
void holdStopRequests() {
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void waitForStop() {
    const sigset_t signals = stopSignals();
    int signal = 0;
    // Returns on the first of the two signals; which one arrived is not used.
    sigwait(&signals, &signal);
}

} // namespace ProcessPlatform
