/*
 * Provides the same platform helpers on Windows with Winsock, which is started once, when the
 * first socket is created. select takes the place of poll and watches only sockets, so the wake-up
 * is a connected loopback TCP pair rather than a pipe. Arguments are reread from the wide command
 * line and converted to UTF-8. UTF-16LE and UTF-32LE text and ANSI-code-page paths are built with
 * Win32 conversions. Callers use the same order as on POSIX: listenOn, makeWakeUp,
 * waitForConnection, then acceptFrom, with fire ending the wait.
 */
#include "SimPlatform.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include <climits>
#include <mutex>

namespace SimPlatform {

namespace {

// call_once runs WSAStartup once per process, whichever thread makes the first socket. Its result
// is not checked, so a failed start only shows up as INVALID_SOCKET from the socket call that
// follows.
void startWinsock() {
    static std::once_flag started;
    std::call_once(started, [] {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    });
}

SOCKET handle(Socket socket) {
    return static_cast<SOCKET>(socket);
}

SOCKET newStream() {
    startWinsock();
    // WSA_FLAG_NO_HANDLE_INHERIT keeps the socket out of child processes.
    return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

// Winsock lengths are int, so a larger size is cut to INT_MAX and the callers' loops send or
// receive the rest.
int clamped(std::size_t size) {
    return static_cast<int>(size > INT_MAX ? INT_MAX : size);
}

// The first call measures and the second fills. A failed measure gives length 0 and an empty
// result.
std::wstring wideFromUtf8(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

// Writes the least significant byte first. For example, 0x1F600 with size 4 appends 00 F6 01 00.
void appendLe(std::string& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>(value >> (8 * i));
}

} // namespace

Socket listenOn(const std::string& address, std::uint16_t port, bool smallReceiveBuffer) {
    const SOCKET listener = newStream();
    if (listener == INVALID_SOCKET)
        return kNoSocket;
    if (smallReceiveBuffer) {
        int small = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
        ::closesocket(listener);
        return kNoSocket;
    }
    return static_cast<Socket>(listener);
}

Socket acceptFrom(Socket listener) {
    const SOCKET socket = ::accept(handle(listener), nullptr, nullptr);
    if (socket == INVALID_SOCKET)
        return kNoSocket;
    BOOL noDelay = TRUE;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    return static_cast<Socket>(socket);
}

long sendSome(Socket socket, const char* data, std::size_t size) {
    const int n = ::send(handle(socket), data, clamped(size), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long receiveSome(Socket socket, char* data, std::size_t size) {
    const int n = ::recv(handle(socket), data, clamped(size), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

void shutdownBoth(Socket socket) {
    ::shutdown(handle(socket), SD_BOTH);
}

void closeSocket(Socket socket) {
    if (socket != kNoSocket)
        ::closesocket(handle(socket));
}

// select watches only sockets: a connected pair on the loopback address.
bool makeWakeUp(WakeUp& wakeUp) {
    const SOCKET listener = newStream();
    if (listener == INVALID_SOCKET)
        return false;
    // A zero port lets the system pick a free one, which getsockname reads back so that connect
    // knows where to go.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    SOCKET trigger = INVALID_SOCKET, watched = INVALID_SOCKET;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 && ::listen(listener, 1) == 0) {
        trigger = newStream();
        if (trigger != INVALID_SOCKET && ::connect(trigger, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            watched = ::accept(listener, nullptr, nullptr);
    }
    ::closesocket(listener);
    // watched stays invalid unless every step succeeded, so it alone decides the result. The
    // listener is already closed by this point, and a trigger that was made is closed too.
    if (watched == INVALID_SOCKET) {
        if (trigger != INVALID_SOCKET)
            ::closesocket(trigger);
        return false;
    }
    wakeUp.watched = static_cast<Socket>(watched);
    wakeUp.trigger = static_cast<Socket>(trigger);
    return true;
}

void fire(const WakeUp& wakeUp) {
    const char wake = 1;
    ::send(handle(wakeUp.trigger), &wake, 1, 0);
}

void closeWakeUp(WakeUp& wakeUp) {
    closeSocket(wakeUp.watched);
    closeSocket(wakeUp.trigger);
    wakeUp = {};
}

// Winsock ignores select's first argument. The result is true only when the listener is readable
// and no wake-up byte has arrived. The byte is never read, so after one fire every later call
// returns false.
bool waitForConnection(Socket listener, const WakeUp& wakeUp) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle(listener), &readable);
    FD_SET(handle(wakeUp.watched), &readable);
    if (::select(0, &readable, nullptr, nullptr, nullptr) == SOCKET_ERROR)
        return false;
    return !FD_ISSET(handle(wakeUp.watched), &readable) && FD_ISSET(handle(listener), &readable);
}

// argc and argv are ignored: the wide command line is split again so that every character
// survives, and each word is converted to UTF-8. A null result from the split gives an empty list.
std::vector<std::string> utf8Arguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int i = 0; words && i < count; ++i) {
        const int length = ::WideCharToMultiByte(CP_UTF8, 0, words[i], -1, nullptr, 0, nullptr, nullptr);
        // With -1 as the input length, the measured length counts the terminator. The string is
        // made one byte shorter, so the terminator that the second call writes lands on the
        // string's own closing zero.
        std::string word(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, words[i], -1, word.data(), length, nullptr, nullptr);
        arguments.push_back(word);
    }
    ::LocalFree(words);
    return arguments;
}

std::string utf8ToUtf16Le(const std::string& utf8) {
    // wchar_t is 16 bits on Windows, so each UTF-16 unit becomes exactly two bytes.
    std::string bytes;
    for (wchar_t unit : wideFromUtf8(utf8))
        appendLe(bytes, static_cast<std::uint16_t>(unit), 2);
    return bytes;
}

std::string utf8ToUtf32Le(const std::string& utf8) {
    const std::wstring wide = wideFromUtf8(utf8);
    std::string bytes;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        std::uint32_t c = static_cast<std::uint16_t>(wide[i]);
        // A high surrogate followed by a low one is joined into one code point. For example, D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate is written as its
        // own unit value.
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                          wide[i + 1] <= 0xDFFF;
        if (pair)
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint16_t>(wide[++i]) - 0xDC00);
        appendLe(bytes, c, 4);
    }
    return bytes;
}

std::filesystem::path newScratchFile() {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t file[MAX_PATH + 1] = {};
    // Passing 0 as the unique value makes GetTempFileNameW create an empty file from the psv
    // prefix, so the name is reserved as mkstemp reserves it. Either failure returns an empty
    // path.
    if (::GetTempPathW(MAX_PATH + 1, folder) == 0 || ::GetTempFileNameW(folder, L"psv", 0, file) == 0)
        return {};
    return std::filesystem::path(file);
}

// The decoder's narrow names are in the ANSI code page.
std::string narrowPath(const std::filesystem::path& path) {
    const std::wstring wide = path.wstring();
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    // Measures first and then converts. Characters that have no ANSI form become the code page's
    // default character.
    const int length = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

} // namespace SimPlatform
