#include "SocketLayer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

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

// A round's pipe: cancelAll closes the write end, so the read end reports end
// of file to every wait of the round at once and for good.
struct CancelTicket::Round {
    std::atomic<bool> cancelled{false};
    int readEnd = -1;
    int writeEnd = -1;

    Round() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            readEnd = ends[0];
            writeEnd = ends[1];
        }
    }
    ~Round() {
        for (int fd : {readEnd, writeEnd})
            if (fd >= 0)
                ::close(fd);
    }
    Round(const Round&) = delete;
    Round& operator=(const Round&) = delete;
};

namespace {
std::mutex g_roundMutex;
std::shared_ptr<CancelTicket::Round> g_round; // made by the first ticket of a round
} // namespace

CancelTicket CancelTicket::current() {
    std::lock_guard lock(g_roundMutex);
    if (!g_round)
        g_round = std::make_shared<Round>();
    return CancelTicket(g_round);
}

void CancelTicket::cancelAll() {
    std::shared_ptr<Round> ended;
    {
        std::lock_guard lock(g_roundMutex);
        ended.swap(g_round);
    }
    if (!ended)
        return;
    ended->cancelled = true;
    if (ended->writeEnd >= 0)
        ::close(ended->writeEnd);
    ended->writeEnd = -1;
}

bool CancelTicket::cancelled() const {
    return m_round && m_round->cancelled;
}

int CancelTicket::waitHandle() const {
    return m_round ? m_round->readEnd : -1;
}

Connection::~Connection() {
    close();
}

Connection::Connection(Connection&& other) noexcept
    : m_fd(other.m_fd), m_ticket(std::move(other.m_ticket)), m_deadline(other.m_deadline),
      m_idleTimeout(other.m_idleTimeout), m_interrupted(other.m_interrupted) {
    other.m_fd = -1;
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_ticket = std::move(other.m_ticket);
        m_deadline = other.m_deadline;
        m_idleTimeout = other.m_idleTimeout;
        m_interrupted = other.m_interrupted;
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

// Without a cancel handle a wait looks at the ticket this often.
constexpr Milliseconds kCancelSlice{20};

// Milliseconds from now until `until`, rounded up, at most `cap`.
int pollTimeout(Clock::time_point until, Milliseconds cap) {
    const Clock::time_point now = Clock::now();
    if (until <= now)
        return 0;
    const auto left = std::chrono::ceil<Milliseconds>(until - now);
    return static_cast<int>(std::min(left, cap).count());
}

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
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
    if (waitFor(POLLOUT, std::min(m_deadline, Clock::now() + wait)) != Wait::Ready) {
        close();
        return false;
    }
    return finishConnect();
}

Connection::Wait Connection::waitFor(short events, Clock::time_point until) {
    const int cancelHandle = m_ticket.waitHandle();
    const Milliseconds cap = cancelHandle >= 0 ? Milliseconds(INT_MAX) : kCancelSlice;
    while (!m_ticket.cancelled() && Clock::now() < until) {
        pollfd watched[2] = {{m_fd, events, 0}, {cancelHandle, POLLIN, 0}};
        const int rc = ::poll(watched, cancelHandle >= 0 ? 2 : 1, pollTimeout(until, cap));
        if (rc < 0 && errno != EINTR)
            return Wait::Ready; // the next call reports the error
        if (rc > 0 && watched[0].revents != 0)
            return Wait::Ready;
    }
    m_interrupted = true;
    return Wait::Interrupted;
}

Clock::time_point Connection::waitLimit() const {
    if (!m_idleTimeout)
        return m_deadline;
    return std::min(m_deadline, Clock::now() + *m_idleTimeout);
}

bool Connection::mustStop() {
    const bool stop = m_ticket.cancelled() || Clock::now() >= m_deadline;
    m_interrupted = m_interrupted || stop;
    return stop;
}

void Connection::setTimeouts(Milliseconds sendTimeout, Milliseconds receiveTimeout) {
    m_idleTimeout = std::max(sendTimeout, receiveTimeout);
}

bool Connection::sendAll(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size && !mustStop()) {
        ssize_t n = ::send(m_fd, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && wouldBlock(errno) && waitFor(POLLOUT, waitLimit()) == Wait::Ready)
            continue;
        else
            return false;
    }
    return done == size;
}

long Connection::receiveSome(void* data, std::size_t size) {
    while (!mustStop()) {
        ssize_t n = ::recv(m_fd, data, size, MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        if (!wouldBlock(errno) || waitFor(POLLIN, waitLimit()) != Wait::Ready)
            return -1;
    }
    return -1;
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
