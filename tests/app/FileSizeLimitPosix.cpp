/*
 * Lowers the soft file-size limit to the given bytes and ignores SIGXFSZ, so a write past it fails
 * instead of ending the process; the destructor restores the limit and the handler from file-scope
 * copies that the constructor fills.
 */
#include "FileSizeLimit.h"

#include <csignal>
#include <sys/resource.h>

namespace {

rlimit g_saved{};
void (*g_previousHandler)(int) = SIG_DFL;

} // namespace

FileSizeLimit::FileSizeLimit(qint64 bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &g_saved) != 0)
        return;
    g_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = g_saved;
    small.rlim_cur = rlim_t(bytes);
    m_active = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &g_saved);
    std::signal(SIGXFSZ, g_previousHandler);
}
