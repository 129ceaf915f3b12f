#include "SocketLayer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

namespace SocketLayer {

std::uint32_t parseAddress(const std::string& text) {
    return ::inet_addr(text.c_str());
}

std::string formatAddress(std::uint32_t networkOrder) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = networkOrder;
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::optional<std::string> localAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::string> found;
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        found = formatAddress(reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    }
    ::freeifaddrs(list);
    return found;
}

Connection::~Connection() {
    close();
}

Connection::Connection(Connection&& other) noexcept : m_fd(other.m_fd) {
    other.m_fd = -1;
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void Connection::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

namespace {
bool setBlocking(int fd, bool blocking) {
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

timeval toTimeval(Milliseconds duration) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(duration.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((duration.count() % 1000) * 1000);
    return value;
}

// Waits until the socket is writable (a pending connect has ended) or `wait` passed.
bool waitWritable(int fd, Milliseconds wait) {
    pollfd entry{fd, POLLOUT, 0};
    int rc;
    do {
        rc = ::poll(&entry, 1, static_cast<int>(wait.count()));
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

} // namespace

bool Connection::startConnect(std::uint32_t address, std::uint16_t port) {
    close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_fd < 0)
        return false;
    if (!setBlocking(m_fd, false)) {
        close();
        return false;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0)
        return true;
    if (errno == EINPROGRESS || errno == EINTR)
        return true;
    close();
    return false;
}

bool Connection::finishConnect() {
    if (m_fd < 0)
        return false;
    int error = -1;
    socklen_t length = sizeof error;
    bool connected = ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    // A pending connect reads SO_ERROR 0 too; only a connected socket has a peer.
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    connected = connected && ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
    connected = setBlocking(m_fd, true) && connected;
    if (!connected)
        close();
    return connected;
}

bool Connection::connectTo(std::uint32_t address, std::uint16_t port, Milliseconds wait) {
    if (!startConnect(address, port))
        return false;
    if (!waitWritable(m_fd, wait)) {
        close();
        return false;
    }
    return finishConnect();
}

void Connection::setTimeouts(Milliseconds sendTimeout, Milliseconds receiveTimeout) {
    timeval send = toTimeval(sendTimeout);
    timeval receive = toTimeval(receiveTimeout);
    ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive);
}

bool Connection::sendAll(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::send(m_fd, bytes + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

long Connection::receiveSome(void* data, std::size_t size) {
    ssize_t n;
    do {
        n = ::recv(m_fd, data, size, 0);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

std::size_t Connection::receiveExactly(void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        long n = receiveSome(bytes + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

} // namespace

std::vector<bool> connectAll(const std::vector<std::uint32_t>& addresses, std::uint16_t port, Milliseconds window,
                             std::vector<Connection>& connections) {
    connections.clear();
    connections.resize(addresses.size());
    std::vector<bool> connected(addresses.size(), false);
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (connections[i].startConnect(addresses[i], port))
            pending.push_back(i);
    }
    // The window counts from the last connect sent, so every address gets all of it.
    const Clock::time_point deadline = Clock::now() + window;
    while (!pending.empty()) {
        std::vector<pollfd> watched;
        for (std::size_t i : pending)
            watched.push_back({connections[i].handle(), POLLOUT, 0});
        int rc = ::poll(watched.data(), watched.size(), remainingMs(deadline));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            break;
        std::vector<std::size_t> stillPending;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            if (watched[k].revents == 0)
                stillPending.push_back(pending[k]);
            else
                connected[pending[k]] = connections[pending[k]].finishConnect();
        }
        pending.swap(stillPending);
    }
    for (std::size_t i : pending)
        connections[i].close();
    return connected;
}

std::vector<std::string> exchangeAll(std::vector<Connection*>& connections, const std::string& request,
                                     std::size_t maxReply, Milliseconds idleTimeout) {
    struct Peer {
        int fd;
        Clock::time_point deadline;
        bool open;
    };
    std::vector<std::string> replies(connections.size());
    std::vector<Peer> peers;
    for (Connection* connection : connections) {
        int fd = connection->handle();
        setBlocking(fd, false);
        [[maybe_unused]] ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        peers.push_back({fd, Clock::now() + idleTimeout, fd >= 0 && maxReply > 0});
    }
    std::vector<char> buffer(maxReply);
    while (true) {
        std::vector<pollfd> watched;
        std::vector<std::size_t> owners;
        Clock::time_point nearest = Clock::time_point::max();
        const Clock::time_point now = Clock::now();
        for (std::size_t i = 0; i < peers.size(); ++i) {
            if (peers[i].open && peers[i].deadline <= now)
                peers[i].open = false;
            if (!peers[i].open)
                continue;
            watched.push_back({peers[i].fd, POLLIN, 0});
            owners.push_back(i);
            nearest = std::min(nearest, peers[i].deadline);
        }
        if (watched.empty())
            break;
        int rc = ::poll(watched.data(), watched.size(), remainingMs(nearest));
        if (rc < 0 && errno != EINTR)
            break;
        for (std::size_t k = 0; rc > 0 && k < watched.size(); ++k) {
            if (watched[k].revents == 0)
                continue;
            Peer& peer = peers[owners[k]];
            std::string& reply = replies[owners[k]];
            ssize_t n = ::recv(peer.fd, buffer.data(), maxReply - reply.size(), 0);
            if (n > 0) {
                reply.append(buffer.data(), static_cast<std::size_t>(n));
                peer.deadline = Clock::now() + idleTimeout;
                peer.open = reply.size() < maxReply;
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                peer.open = false;
            }
        }
    }
    for (Connection* connection : connections)
        setBlocking(connection->handle(), true);
    return replies;
}

} // namespace SocketLayer
