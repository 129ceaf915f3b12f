// The POSIX half of the socket calls: BSD sockets, poll, getifaddrs, and a
// pipe as the wake-up.

#include "SocketCalls.h"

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

namespace SocketCalls {

namespace {

// ECONNRESET counts as Refused, EINPROGRESS and EAGAIN as WouldBlock so that the caller waits, and
// out-of-resource errors as NoDescriptor. Every other error, EHOSTUNREACH or EPIPE among them,
// becomes Unreachable.
Failure failureOf(int error) {
    switch (error) {
    case 0:
        return Failure::None;
    // The #if guard avoids a duplicate case label where the two codes have the same value.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
        return Failure::WouldBlock;
    case ECONNREFUSED:
    case ECONNRESET:
        return Failure::Refused;
    case ETIMEDOUT:
        return Failure::TimedOut;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return Failure::NoDescriptor;
    default:
        return Failure::Unreachable;
    }
}

// -1 with the reason, or the call's count.
template <typename Call> long retryingInterrupted(Call call, Failure& failure) {
    ssize_t n;
    do {
        n = call();
    } while (n < 0 && errno == EINTR);
    // errno is read straight after the call, and a count of 0 (peer closed) is reported as None.
    failure = n < 0 ? failureOf(errno) : Failure::None;
    return static_cast<long>(n);
}

} // namespace

Socket openStream(Failure& failure) {
    // Setting both flags at creation leaves no moment in which a concurrent exec could inherit a
    // blocking socket.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    failure = fd < 0 ? failureOf(errno) : Failure::None;
    return fd < 0 ? kNoSocket : fd;
}

void closeSocket(Socket socket) {
    // The guard lets WakeUp close an end that fire() has already set to kNoSocket.
    if (socket != kNoSocket)
        ::close(socket);
}

Failure startConnect(Socket socket, std::uint32_t address, std::uint16_t port) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    // A connect that succeeds at once, as to a local address, needs no wait.
    if (::connect(socket, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0)
        return Failure::None;
    // An interrupted connect goes on in the background, as one in progress does.
    return errno == EINTR ? Failure::WouldBlock : failureOf(errno);
}

Failure connectOutcome(Socket socket) {
    int error = -1;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    // A pending connect reads SO_ERROR 0 too; only a connected socket has a peer.
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    if (error == 0 && ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        error = ENOTCONN;
    return failureOf(error);
}

long sendSome(Socket socket, const void* data, std::size_t size, Failure& failure) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE, reported as Unreachable, instead of a SIGPIPE
    // that would end the process.
    return retryingInterrupted([&] { return ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT); }, failure);
}

long receiveSome(Socket socket, void* data, std::size_t size, Failure& failure) {
    return retryingInterrupted([&] { return ::recv(socket, data, size, MSG_DONTWAIT); }, failure);
}

// The trigger is the pipe's write end: closing it makes the read end report
// end of file to every wait at once and for good.
WakeUp::WakeUp() {
    int ends[2];
    // If pipe2 fails, both ends stay kNoSocket and usable() is false.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_watched = ends[0];
        m_trigger = ends[1];
    }
}

void waitReady(std::span<Watch> watches, const WakeUp* wakeUp, int timeoutMs) {
    std::vector<pollfd> polled;
    polled.reserve(watches.size() + 1);
    for (const Watch& watch : watches)
        polled.push_back({watch.socket, static_cast<short>(watch.forWriting ? POLLOUT : POLLIN), 0});
    // The wake-up end goes last, so indices 0 to watches.size()-1 line up with the watches; the
    // caller learns of a fire through fired().
    if (wakeUp && wakeUp->usable())
        polled.push_back({wakeUp->watched(), POLLIN, 0});
    const int rc = ::poll(polled.data(), polled.size(), timeoutMs);
    // An interrupted poll is not a failure; revents stays 0, so nothing is marked ready and the
    // caller waits again.
    const bool failed = rc < 0 && errno != EINTR;
    for (std::size_t k = 0; k < watches.size(); ++k)
        watches[k].ready = failed || polled[k].revents != 0;
}

std::uint32_t parseAddress(const std::string& text) {
    return ::inet_addr(text.c_str());
}

std::string formatAddress(std::uint32_t networkOrder) {
    // The zeroed buffer yields an empty string if inet_ntop fails.
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = networkOrder;
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::optional<std::uint32_t> parseDottedQuad(const std::string& text) {
    // inet_pton reads up to the first NUL; whatever rides behind it is not an address.
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    return address.s_addr;
}

std::vector<LocalInterface> localInterfaces() {
    std::vector<LocalInterface> interfaces;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return interfaces;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Some entries carry no address at all.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        // Each IPv4 address gives its own entry, and the name is copied before freeifaddrs
        // releases it.
        interfaces.push_back({entry->ifa_name, reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr});
    }
    ::freeifaddrs(list);
    return interfaces;
}

std::size_t openSocketBudget() {
    rlimit limit{};
    // A limit of 1024 gives 512, and a limit of 1 still gives 1.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 512;
    return std::max<std::size_t>(1, static_cast<std::size_t>(limit.rlim_cur / 2));
}

} // namespace SocketCalls
