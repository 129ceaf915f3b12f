// The Windows half of the socket calls: Winsock 2 started once on first use
// (not while the library loads: DllMain runs under the loader lock, where
// loading the Winsock libraries is forbidden), select, GetAdaptersAddresses,
// and a connected socket pair as the wake-up (select watches only sockets).

// select's sets hold this many sockets; the budget below stays under it.
#define FD_SETSIZE 1024

#include "SocketCalls.h"

#include "NarrowText.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace SocketCalls {

namespace {

constexpr std::size_t kOpenSocketBudget = 512;
static_assert(kOpenSocketBudget < FD_SETSIZE);

// A start that fails fails the call that needed it; the next call tries again.
bool winsockStarted() {
    static std::atomic<bool> started{false};
    if (started.load())
        return true;
    static std::mutex starting;
    const std::lock_guard<std::mutex> lock(starting);
    WSADATA data;
    if (!started.load() && ::WSAStartup(MAKEWORD(2, 2), &data) == 0)
        started.store(true);
    return started.load();
}

Failure failureOf(int error) {
    switch (error) {
    case 0:
        return Failure::None;
    case WSAEWOULDBLOCK:
    case WSAEINPROGRESS:
    case WSAEALREADY:
        return Failure::WouldBlock;
    case WSAECONNREFUSED:
    case WSAECONNRESET:
    case WSAECONNABORTED:
        return Failure::Refused;
    case WSAETIMEDOUT:
        return Failure::TimedOut;
    case WSAEMFILE:
    case WSAENOBUFS:
    case WSANOTINITIALISED:
        return Failure::NoDescriptor;
    default:
        return Failure::Unreachable;
    }
}

SOCKET handle(Socket socket) {
    return static_cast<SOCKET>(socket);
}

int clamped(std::size_t size) {
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

// A non-blocking stream socket that child processes do not inherit.
SOCKET newStream() {
    SOCKET socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    u_long nonBlocking = 1;
    if (socket != INVALID_SOCKET && ::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
        ::closesocket(socket);
        return INVALID_SOCKET;
    }
    return socket;
}

// Two connected sockets on the loopback address, as socketpair() makes them elsewhere.
bool connectedPair(SOCKET& first, SOCKET& second) {
    first = second = INVALID_SOCKET;
    SOCKET listener = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (listener == INVALID_SOCKET)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    SOCKET client = INVALID_SOCKET, server = INVALID_SOCKET;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 && ::listen(listener, 1) == 0) {
        client = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
        if (client != INVALID_SOCKET && ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            server = ::accept(listener, nullptr, nullptr);
    }
    ::closesocket(listener);
    if (server == INVALID_SOCKET) {
        if (client != INVALID_SOCKET)
            ::closesocket(client);
        return false;
    }
    first = server;
    second = client;
    return true;
}

void addTo(fd_set& set, SOCKET socket) {
    if (set.fd_count < FD_SETSIZE)
        set.fd_array[set.fd_count++] = socket;
}

} // namespace

Socket openStream(Failure& failure) {
    if (!winsockStarted()) {
        failure = Failure::NoDescriptor;
        return kNoSocket;
    }
    const SOCKET socket = newStream();
    failure = socket == INVALID_SOCKET ? failureOf(::WSAGetLastError()) : Failure::None;
    return socket == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(socket);
}

void closeSocket(Socket socket) {
    if (socket != kNoSocket)
        ::closesocket(handle(socket));
}

Failure startConnect(Socket socket, std::uint32_t address, std::uint16_t port) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    if (::connect(handle(socket), reinterpret_cast<sockaddr*>(&target), sizeof target) == 0)
        return Failure::None;
    return failureOf(::WSAGetLastError());
}

Failure connectOutcome(Socket socket) {
    int error = -1;
    int length = sizeof error;
    if (::getsockopt(handle(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        error = ::WSAGetLastError();
    sockaddr_in peer{};
    int peerLength = sizeof peer;
    if (error == 0 && ::getpeername(handle(socket), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        error = WSAENOTCONN;
    return failureOf(error);
}

// Windows raises no signal for a closed peer; the sockets never block.
long sendSome(Socket socket, const void* data, std::size_t size, Failure& failure) {
    const int n = ::send(handle(socket), static_cast<const char*>(data), clamped(size), 0);
    failure = n == SOCKET_ERROR ? failureOf(::WSAGetLastError()) : Failure::None;
    return n == SOCKET_ERROR ? -1 : n;
}

long receiveSome(Socket socket, void* data, std::size_t size, Failure& failure) {
    const int n = ::recv(handle(socket), static_cast<char*>(data), clamped(size), 0);
    failure = n == SOCKET_ERROR ? failureOf(::WSAGetLastError()) : Failure::None;
    return n == SOCKET_ERROR ? -1 : n;
}

// The trigger is one end of a socket pair: closing it makes the watched end
// readable (end of stream) for every wait at once and for good.
WakeUp::WakeUp() {
    SOCKET watched, trigger;
    if (winsockStarted() && connectedPair(watched, trigger)) {
        m_watched = static_cast<Socket>(watched);
        m_trigger = static_cast<Socket>(trigger);
    }
}

// A connect that failed shows in the exception set on Windows, not as writable.
void waitReady(std::span<Watch> watches, const WakeUp* wakeUp, int timeoutMs) {
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    for (const Watch& watch : watches) {
        if (watch.forWriting) {
            addTo(writable, handle(watch.socket));
            addTo(failed, handle(watch.socket));
        } else {
            addTo(readable, handle(watch.socket));
        }
    }
    if (wakeUp && wakeUp->usable())
        addTo(readable, handle(wakeUp->watched()));
    if (readable.fd_count + writable.fd_count == 0) {
        ::Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        return;
    }
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int rc = ::select(0, &readable, &writable, &failed, timeoutMs < 0 ? nullptr : &timeout);
    for (Watch& watch : watches) {
        const SOCKET socket = handle(watch.socket);
        watch.ready = rc == SOCKET_ERROR || FD_ISSET(socket, &readable) || FD_ISSET(socket, &writable) ||
                      FD_ISSET(socket, &failed);
    }
}

std::uint32_t parseAddress(const std::string& text) {
    return ::inet_addr(text.c_str());
}

std::string formatAddress(std::uint32_t networkOrder) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = networkOrder;
    winsockStarted();
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::optional<std::uint32_t> parseDottedQuad(const std::string& text) {
    // inet_pton reads up to the first NUL; whatever rides behind it is not an address.
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    in_addr address{};
    winsockStarted();
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    return address.s_addr;
}

std::vector<LocalInterface> localInterfaces() {
    std::vector<LocalInterface> interfaces;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        rc = ::GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                    nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (rc != NO_ERROR)
        return interfaces;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
            continue;
        const std::u16string wideName(reinterpret_cast<const char16_t*>(adapter->FriendlyName));
        const std::string name = NarrowText::toNarrow(NarrowText::decodeUtf16(wideName));
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            if (address && address->sa_family == AF_INET)
                interfaces.push_back({name, reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr});
        }
    }
    return interfaces;
}

// Winsock has no descriptor limit of its own; select's sets have one.
std::size_t openSocketBudget() {
    return kOpenSocketBudget;
}

} // namespace SocketCalls
