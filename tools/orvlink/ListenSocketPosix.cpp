/*
 * The POSIX side of the listening socket. open parses the host as dotted IPv4, then creates the
 * socket, sets SO_REUSEADDR, binds and listens. On the first failure it reports strerror and
 * closes the socket. close resets the handle, so calling it again does nothing.
 */
#include "ListenSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

ListenSocket::~ListenSocket() {
    close();
}

bool ListenSocket::open(const std::string& host, int port, int backlog, std::string& error) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        error = host + " is not an IPv4 address";
        return false;
    }
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Address reuse only for sockets in TIME_WAIT; a second exporter on a busy port still fails.
    int yes = 1;
    if (m_socket < 0 || ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_socket, backlog) != 0) {
        // errno is read before close, which could overwrite it.
        error = std::strerror(errno);
        close();
        return false;
    }
    return true;
}

void ListenSocket::close() {
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = MHD_INVALID_SOCKET;
}

void ListenSocket::shutDown(MHD_socket connection) {
    ::shutdown(connection, SHUT_RDWR);
}

std::uint32_t ListenSocket::ipv4Address(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET)
        return kNoAddress;
    // s_addr is already in network order, so it is returned as stored.
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

unsigned ListenSocket::pollingFlag() {
    return MHD_USE_EPOLL;
}
