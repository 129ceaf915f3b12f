#pragma once

// The simulator's platform calls, with a POSIX and a Windows half (SimPlatformPosix.cpp,
// SimPlatformWindows.cpp): listening sockets, a wake-up for the accepting thread, text recoding and the
// scratch file of the picture encoder. Kept apart from the library's own, so the simulator checks the
// library rather than sharing its code.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace SimPlatform {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// A listening socket on ADDRESS:port (a small receive buffer when asked); kNoSocket when it cannot bind.
Socket listenOn(const std::string& address, std::uint16_t port, bool smallReceiveBuffer);
// The next connection, sent without delay; kNoSocket on failure.
Socket acceptFrom(Socket listener);
// Bytes sent or received, -1 on failure (0 received: the peer closed). Never raises a signal.
long sendSome(Socket socket, const char* data, std::size_t size);
long receiveSome(Socket socket, char* data, std::size_t size);
void shutdownBoth(Socket socket);
void closeSocket(Socket socket);

// Wakes the thread that waits for connections.
struct WakeUp {
    Socket watched = kNoSocket;
    Socket trigger = kNoSocket;
};
bool makeWakeUp(WakeUp& wakeUp);
void fire(const WakeUp& wakeUp);
void closeWakeUp(WakeUp& wakeUp);
// True when a connection waits on the listener; false when woken or the wait failed.
bool waitForConnection(Socket listener, const WakeUp& wakeUp);

// The command line's words as UTF-8 (Windows gives main() the ANSI code page's).
std::vector<std::string> utf8Arguments(int argc, char** argv);

std::string utf8ToUtf16Le(const std::string& utf8);
std::string utf8ToUtf32Le(const std::string& utf8);

// A new empty file for the encoder's output, and a path as the decoder's narrow interface takes it.
std::filesystem::path newScratchFile();
std::string narrowPath(const std::filesystem::path& path);

} // namespace SimPlatform
