/*
 * Implements the delay line with two TUN devices. open makes the near device in the caller's
 * namespace and routes each far address into it, then unshares into a new network namespace and
 * makes the far device there, which holds those addresses and carries the default route. run polls
 * both devices and queues every packet it reads, each stamped with a due time half a round trip
 * ahead. It writes each packet to the other device once that time has passed. open must succeed
 * before run.
 */
#include "DelayLine.h"
#include "RunCommand.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr std::size_t kLargestPacket = 65536;

// A TUN device with a name the kernel picks; -1 on failure.
int openTun(std::string& name) {
    // O_NONBLOCK lets the drain loops in run stop when read fails with nothing left, instead of
    // blocking.
    int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    // The kernel replaces %d with a free number, and TUNSETIFF writes the chosen name back into
    // ifr_name.
    std::strncpy(request.ifr_name, "dly%d", IFNAMSIZ - 1);
    if (::ioctl(fd, TUNSETIFF, &request) != 0) {
        ::close(fd);
        return -1;
    }
    name = request.ifr_name;
    return fd;
}

bool ip(std::vector<std::string> words) {
    words.insert(words.begin(), "ip");
    return runCommand(std::move(words));
}

} // namespace

DelayLine::DelayLine(std::chrono::milliseconds roundTrip, std::vector<std::string> farAddresses)
    : m_oneWay(roundTrip / 2), m_farAddresses(std::move(farAddresses)) {}

DelayLine::~DelayLine() {
    if (m_near >= 0)
        ::close(m_near);
    if (m_far >= 0)
        ::close(m_far);
}

bool DelayLine::open(std::string& error) {
    std::string nearName, farName;
    m_near = openTun(nearName);
    if (m_near < 0 || !ip({"link", "set", nearName, "up"})) {
        error = "cannot make the near TUN device: " + std::string(std::strerror(errno));
        return false;
    }
    for (const std::string& address : m_farAddresses) {
        // These routes must be added before unshare, while ip still acts on the caller's
        // namespace.
        if (!ip({"route", "add", address + "/32", "dev", nearName})) {
            error = "cannot route " + address + " into the delay line";
            return false;
        }
    }
    // From here on, this process and every ip it spawns work in the new namespace, while m_near
    // stays attached to the old one.
    if (::unshare(CLONE_NEWNET) != 0) {
        error = "cannot make the far namespace: " + std::string(std::strerror(errno));
        return false;
    }
    m_far = openTun(farName);
    if (m_far < 0 || !ip({"link", "set", "lo", "up"}) || !ip({"link", "set", farName, "up"}) ||
        !ip({"route", "add", "default", "dev", farName})) {
        error = "cannot make the far TUN device";
        return false;
    }
    for (const std::string& address : m_farAddresses) {
        if (!ip({"addr", "add", address + "/32", "dev", farName})) {
            error = "cannot give " + address + " to the far end";
            return false;
        }
    }
    return true;
}

bool DelayLine::relayOne(int from, std::deque<Packet>& queue) {
    std::vector<std::uint8_t> bytes(kLargestPacket);
    const ssize_t n = ::read(from, bytes.data(), bytes.size());
    if (n <= 0)
        return false;
    bytes.resize(static_cast<std::size_t>(n));
    // A 200 ms round trip gives m_oneWay of 100 ms, so a packet read at time t is written no
    // sooner than t + 100 ms.
    queue.push_back(Packet{std::chrono::steady_clock::now() + m_oneWay, std::move(bytes)});
    return true;
}

void DelayLine::releaseDue(int to, std::deque<Packet>& queue) {
    const auto now = std::chrono::steady_clock::now();
    // Every packet gets the same delay, so due times rise along the queue and stopping at the
    // first one not yet due is enough.
    while (!queue.empty() && queue.front().due <= now) {
        [[maybe_unused]] ssize_t written = ::write(to, queue.front().bytes.data(), queue.front().bytes.size());
        queue.pop_front();
    }
}

void DelayLine::run(const volatile std::sig_atomic_t& stop) {
    while (!stop) {
        // The 100 ms cap makes the loop look at stop at least this often.
        auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        for (const std::deque<Packet>* queue : {&m_toFar, &m_toNear})
            if (!queue->empty())
                next = std::min(next, queue->front().due);
        // Rounding up keeps poll from waking just before a due time. An overdue packet gives a
        // negative wait, which is clamped to 0.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now()).count();
        pollfd watched[2] = {{m_near, POLLIN, 0}, {m_far, POLLIN, 0}};
        ::poll(watched, 2, static_cast<int>(std::max<long long>(0, wait)));
        if (watched[0].revents & POLLIN)
            while (relayOne(m_near, m_toFar)) {
            }
        if (watched[1].revents & POLLIN)
            while (relayOne(m_far, m_toNear)) {
            }
        releaseDue(m_far, m_toFar);
        releaseDue(m_near, m_toNear);
    }
}
