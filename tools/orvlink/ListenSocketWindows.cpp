#include "ListenSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

std::string socketError(int code) {
    // The errors a listener meets, in the words Linux gives them (Wine has no system texts for them).
    switch (code) {
    case WSAEADDRINUSE:
        return "Address already in use";
    case WSAEADDRNOTAVAIL:
        return "Cannot assign requested address";
    case WSAEACCES:
        return "Permission denied";
    default:
        break;
    }
    wchar_t* text = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    // The system's messages are ASCII in English; anything else keeps only the code.
    for (DWORD i = 0; i < length; ++i)
        if (text[i] >= 0x20 && text[i] < 0x7F)
            message += static_cast<char>(text[i]);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return (message.empty() ? "socket error" : message) + " (" + std::to_string(code) + ")";
}

} // namespace

ListenSocket::~ListenSocket() {
    close();
}

bool ListenSocket::open(const std::string& host, int port, int backlog, std::string& error) {
    // Balanced by close(): Winsock counts its starts.
    WSADATA data{};
    if (const int started = ::WSAStartup(MAKEWORD(2, 2), &data); started != 0) {
        error = socketError(started);
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        ::WSACleanup();
        error = host + " is not an IPv4 address";
        return false;
    }
    m_socket =
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    // SO_REUSEADDR would let a second listener take a busy port on Windows; exclusive use refuses it.
    BOOL yes = TRUE;
    u_long nonBlocking = 1;
    if (m_socket == INVALID_SOCKET ||
        ::setsockopt(m_socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes) != 0 ||
        ::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_socket, backlog) != 0 || ::ioctlsocket(m_socket, FIONBIO, &nonBlocking) != 0) {
        error = socketError(::WSAGetLastError());
        if (m_socket == INVALID_SOCKET)
            ::WSACleanup();
        close();
        return false;
    }
    return true;
}

void ListenSocket::close() {
    if (m_socket == INVALID_SOCKET)
        return;
    ::closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    ::WSACleanup();
}

void ListenSocket::shutDown(MHD_socket connection) {
    ::shutdown(connection, SD_BOTH);
}

std::uint32_t ListenSocket::ipv4Address(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET)
        return kNoAddress;
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

// No epoll here; libmicrohttpd picks poll where Winsock has it.
unsigned ListenSocket::pollingFlag() {
    return MHD_USE_AUTO;
}
