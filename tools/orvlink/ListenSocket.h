#pragma once

// The exporter's own socket calls, the only ones that differ between POSIX and Windows: the listening
// socket handed to libmicrohttpd, the shutdown that ends a connection past its deadline, and the client's
// IPv4 address. Everything else about connections is libmicrohttpd's.

#include <microhttpd.h>

#include <cstdint>
#include <string>

class ListenSocket final {
public:
    // A client address that is not IPv4.
    static constexpr std::uint32_t kNoAddress = 0xFFFFFFFF;

    ListenSocket() = default;
    ~ListenSocket();
    ListenSocket(const ListenSocket&) = delete;
    ListenSocket& operator=(const ListenSocket&) = delete;

    // Binds host:port (IPv4) and listens, non-blocking and not inherited by child processes; false with
    // the reason in `error`. A port another program listens on is refused, never shared.
    bool open(const std::string& host, int port, int backlog, std::string& error);
    void close();
    MHD_socket handle() const { return m_socket; }

    // Ends both directions of a connection's socket: its event thread sees the end and closes it.
    static void shutDown(MHD_socket connection);
    // The client's IPv4 address in network order, kNoAddress for any other family.
    static std::uint32_t ipv4Address(const sockaddr* address);
    // libmicrohttpd's fastest way to wait for many sockets here.
    static unsigned pollingFlag();

private:
    MHD_socket m_socket = MHD_INVALID_SOCKET;
};
