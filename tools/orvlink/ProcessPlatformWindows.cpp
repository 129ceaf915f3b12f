#include "ProcessPlatform.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace ProcessPlatform {

namespace {

HANDLE g_stopRequested = nullptr;

// Runs on a thread of its own that the system starts; the main thread does the stopping.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    ::SetEvent(g_stopRequested);
    // The system ends the process once this returns from a closing console: hold it while main stops in
    // order and leaves (the system grants a few seconds).
    if (event == CTRL_CLOSE_EVENT)
        ::Sleep(INFINITE);
    return TRUE;
}

} // namespace

// Text mode would turn every "\n" into "\r\n".
void prepare() {
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// Winsock sockets are not C runtime descriptors: no limit to raise.
void raiseSocketLimit() {}

void holdStopRequests() {
    if (g_stopRequested == nullptr)
        g_stopRequested = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void waitForStop() {
    ::WaitForSingleObject(g_stopRequested, INFINITE);
}

} // namespace ProcessPlatform
