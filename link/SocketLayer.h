#pragma once

// The library's only contact with the platform's sockets. Everything above it
// speaks in addresses, byte strings and time-outs, so a Winsock build needs
// only another SocketLayer.cpp.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SocketLayer {

using Milliseconds = std::chrono::milliseconds;

// IPv4 address in network byte order, parsed with the inet_addr rules;
// "not an address" yields INADDR_NONE (255.255.255.255).
std::uint32_t parseAddress(const std::string& text);
std::string formatAddress(std::uint32_t networkOrder);

// First IPv4 address of an interface that is up and not loopback.
std::optional<std::string> localAddress();

// One TCP connection; closed when the object goes.
class Connection final {
public:
    Connection() = default;
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects without blocking longer than `wait`; the socket is blocking
    // again afterwards. False when no connection was made.
    bool connectTo(std::uint32_t address, std::uint16_t port, Milliseconds wait);
    // Starts a non-blocking connect; finishConnect tells how it ended.
    bool startConnect(std::uint32_t address, std::uint16_t port);
    bool finishConnect();
    int handle() const { return m_fd; }

    void setTimeouts(Milliseconds sendTimeout, Milliseconds receiveTimeout);
    // Sends all bytes unless the peer goes away or the send time-out hits.
    bool sendAll(const void* data, std::size_t size);
    // One receive call: bytes received, 0 when the peer closed, -1 on error or time-out.
    long receiveSome(void* data, std::size_t size);
    // Receives until `size` bytes arrived, the peer closed or a call failed.
    std::size_t receiveExactly(void* data, std::size_t size);
    void close();

private:
    int m_fd = -1;
};

// Connects to every address at once. The connects still pending `window`
// after the last one went out count as failed and are closed. connections[i]
// is the connection to addresses[i]; true where it was made.
std::vector<bool> connectAll(const std::vector<std::uint32_t>& addresses, std::uint16_t port, Milliseconds window,
                             std::vector<Connection>& connections);

// Sends `request` on every connection, then collects up to `maxReply` bytes
// from each until its peer closes, an error, or `idleTimeout` passes without
// a byte; all connections are served at the same time. replies[i] belongs to
// connections[i].
std::vector<std::string> exchangeAll(std::vector<Connection*>& connections, const std::string& request,
                                     std::size_t maxReply, Milliseconds idleTimeout);

} // namespace SocketLayer
