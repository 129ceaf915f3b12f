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
        const int rc = ::poll(watched.data(), watched.size(), pollTimeout(nearest, Milliseconds(INT_MAX)));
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
