#include "SocketLayer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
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

std::vector<LocalInterface> localInterfaces() {
    std::vector<LocalInterface> interfaces;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return interfaces;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        interfaces.push_back({entry->ifa_name, reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr});
    }
    ::freeifaddrs(list);
    return interfaces;
}

std::optional<std::string> localAddress() {
    const std::vector<LocalInterface> interfaces = localInterfaces();
    if (interfaces.empty())
        return std::nullopt;
    return formatAddress(interfaces.front().address);
}

std::optional<std::uint32_t> parseDottedQuad(const std::string& text) {
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    return address.s_addr;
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
    auto left = std::chrono::ceil<Milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

} // namespace

std::size_t openSocketBudget() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 512;
    return std::max<std::size_t>(1, static_cast<std::size_t>(limit.rlim_cur / 2));
}

namespace {

Reach reachOfError(int error) {
    switch (error) {
    case ECONNREFUSED:
    case ECONNRESET:
        return Reach::Refused;
    case ETIMEDOUT:
        return Reach::TimedOut;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return Reach::NoDescriptor;
    default:
        return Reach::Unreachable;
    }
}

// One address on its way through exchangeEach.
struct Attempt {
    enum class Phase { Connecting, Sending, Receiving, Done };
    std::size_t index = 0;
    int fd = -1;
    Phase phase = Phase::Connecting;
    Clock::time_point started;
    Clock::time_point deadline;
    std::size_t sent = 0;
};

class ExchangeRun {
public:
    ExchangeRun(const std::vector<std::uint32_t>& addresses, const ExchangePlan& plan)
        : m_addresses(addresses), m_plan(plan), m_results(addresses.size()),
          m_budget(plan.maxOpen > 0 ? plan.maxOpen : openSocketBudget()) {}

    std::vector<ExchangeResult> run() {
        while (true) {
            startWhileRoom();
            if (m_active.empty())
                break;
            waitAndAdvance();
            expireAndRetire();
        }
        return std::move(m_results);
    }

private:
    void startWhileRoom() {
        // Short of descriptors while others are open: the next one waits until one closes.
        while (m_next < m_addresses.size() && m_active.size() < m_budget && start(m_next))
            ++m_next;
    }

    // False only when no descriptor could be had for the address.
    bool start(std::size_t index) {
        Attempt attempt;
        attempt.index = index;
        attempt.started = Clock::now();
        const std::uint32_t address = m_addresses[index];
        if (address == INADDR_NONE || address == INADDR_ANY) {
            finishFailed(attempt, Reach::NotAnAddress);
            return true;
        }
        attempt.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
        if (attempt.fd < 0) {
            const Reach reach = reachOfError(errno);
            if (reach == Reach::NoDescriptor && !m_active.empty())
                return false;
            finishFailed(attempt, reach);
            return true;
        }
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(m_plan.port);
        target.sin_addr.s_addr = address;
        const int rc = ::connect(attempt.fd, reinterpret_cast<sockaddr*>(&target), sizeof target);
        attempt.deadline = attempt.started + m_plan.connectWait;
        if (rc == 0) {
            connected(attempt);
        } else if (errno != EINPROGRESS && errno != EINTR) {
            finishFailed(attempt, reachOfError(errno));
            return true;
        }
        m_active.push_back(attempt);
        return true;
    }

    void finishFailed(Attempt& attempt, Reach reach) {
        ExchangeResult& result = m_results[attempt.index];
        result.reach = reach;
        result.elapsed = std::chrono::duration_cast<Milliseconds>(Clock::now() - attempt.started);
        if (attempt.fd >= 0)
            ::close(attempt.fd);
        attempt.fd = -1;
        attempt.phase = Attempt::Phase::Done;
    }

    void finishExchanged(Attempt& attempt) {
        m_results[attempt.index].elapsed = std::chrono::duration_cast<Milliseconds>(Clock::now() - attempt.started);
        ::close(attempt.fd);
        attempt.fd = -1;
        attempt.phase = Attempt::Phase::Done;
    }

    // The exchange's own bound starts now, and the request goes out at once.
    void connected(Attempt& attempt) {
        m_results[attempt.index].reach = Reach::Connected;
        attempt.deadline = Clock::now() + m_plan.exchangeBound;
        attempt.phase = Attempt::Phase::Sending;
        advanceSending(attempt);
    }

    void advanceConnecting(Attempt& attempt) {
        int error = -1;
        socklen_t length = sizeof error;
        if (::getsockopt(attempt.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        // Only a connected socket has a peer; without one the connect failed somehow.
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        if (error == 0 && ::getpeername(attempt.fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            error = ENOTCONN;
        if (error != 0)
            finishFailed(attempt, reachOfError(error));
        else
            connected(attempt);
    }

    void advanceSending(Attempt& attempt) {
        const std::string& request = m_plan.request;
        while (attempt.sent < request.size()) {
            ssize_t n = ::send(attempt.fd, request.data() + attempt.sent, request.size() - attempt.sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0) {
                finishExchanged(attempt);
                return;
            }
            attempt.sent += static_cast<std::size_t>(n);
        }
        attempt.phase = Attempt::Phase::Receiving;
        if (m_plan.replySize == 0)
            finishExchanged(attempt);
    }

    void advanceReceiving(Attempt& attempt) {
        std::string& reply = m_results[attempt.index].reply;
        char buffer[4096];
        const std::size_t wanted = std::min(sizeof buffer, m_plan.replySize - reply.size());
        ssize_t n;
        do {
            n = ::recv(attempt.fd, buffer, wanted, 0);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n > 0)
            reply.append(buffer, static_cast<std::size_t>(n));
        if (n <= 0 || reply.size() >= m_plan.replySize)
            finishExchanged(attempt);
    }

    void waitAndAdvance() {
        std::vector<pollfd> watched;
        watched.reserve(m_active.size());
        Clock::time_point nearest = Clock::time_point::max();
        for (const Attempt& attempt : m_active) {
            const short events = attempt.phase == Attempt::Phase::Receiving ? POLLIN : POLLOUT;
            watched.push_back({attempt.fd, events, 0});
            nearest = std::min(nearest, attempt.deadline);
        }
        const int rc = ::poll(watched.data(), watched.size(), remainingMs(nearest));
        for (std::size_t k = 0; rc > 0 && k < watched.size(); ++k) {
            if (watched[k].revents == 0)
                continue;
            Attempt& attempt = m_active[k];
            if (attempt.phase == Attempt::Phase::Connecting)
                advanceConnecting(attempt);
            else if (attempt.phase == Attempt::Phase::Sending)
                advanceSending(attempt);
            else if (attempt.phase == Attempt::Phase::Receiving)
                advanceReceiving(attempt);
        }
    }

    void expireAndRetire() {
        const Clock::time_point now = Clock::now();
        for (Attempt& attempt : m_active) {
            if (attempt.phase == Attempt::Phase::Done || attempt.deadline > now)
                continue;
            if (attempt.phase == Attempt::Phase::Connecting)
                finishFailed(attempt, Reach::TimedOut);
            else
                finishExchanged(attempt);
        }
        std::erase_if(m_active, [](const Attempt& attempt) { return attempt.phase == Attempt::Phase::Done; });
    }

    const std::vector<std::uint32_t>& m_addresses;
    const ExchangePlan& m_plan;
    std::vector<ExchangeResult> m_results;
    std::vector<Attempt> m_active;
    std::size_t m_next = 0;
    std::size_t m_budget;
};

} // namespace

std::vector<ExchangeResult> exchangeEach(const std::vector<std::uint32_t>& addresses, const ExchangePlan& plan) {
    return ExchangeRun(addresses, plan).run();
}

} // namespace SocketLayer
