/*
 * Tries hosts .1 to .254 of the first local subnet one at a time. Each gets a non-blocking connect
 * to port 9001 bounded by a short poll. A host that accepts is asked for its name with blocking
 * calls under one-second time-outs, and each socket is closed before the next host.
 */
#include "SequentialSearch.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

constexpr int kConnectWaitMs = 5;
constexpr int kReplyBytes = 128;

// The subnet "A.B.C" the library searches by default; 192.168.1 without one.
std::string firstSubnet() {
    std::list<LocalNetwork> networks;
    if (LocalNetworks(networks) == 0)
        return "192.168.1";
    // Only the first reported network is used; a zero return from LocalNetworks is treated as no
    // network.
    const std::string& address = networks.front().Address;
    return address.substr(0, address.rfind('.'));
}

bool connectWithin(int fd, const std::string& address, int waitMs) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(9001);
    target.sin_addr.s_addr = ::inet_addr(address.c_str());
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    // A connect that completes at once skips the wait. Otherwise only EINPROGRESS followed by
    // writability within waitMs counts, and the socket is made blocking again so the later reads
    // obey the socket time-outs.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        pollfd watched{fd, POLLOUT, 0};
        if (errno != EINPROGRESS || ::poll(&watched, 1, waitMs) != 1)
            return false;
        int error = -1;
        socklen_t length = sizeof error;
        // Writability also follows a refused connection, so SO_ERROR decides whether it really
        // connected.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK);
    return true;
}

std::string askHostName(int fd) {
    const timeval second{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &second, sizeof second);
    static const char kRequest[] = "GetHostName\r";
    ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL);
    // One extra zeroed byte keeps the reply terminated even when all 128 bytes arrive.
    char reply[kReplyBytes + 1] = {};
    int received = 0;
    // Reads until 128 bytes, the peer closes, an error occurs, or the one-second receive time-out
    // passes.
    while (received < kReplyBytes) {
        const ssize_t n = ::recv(fd, reply + received, static_cast<std::size_t>(kReplyBytes - received), 0);
        if (n <= 0)
            break;
        received += static_cast<int>(n);
    }
    // The string ends at the first null byte of the reply.
    return reply;
}

} // namespace

int searchOneAfterTheOther(std::list<ScanHmi>& found) {
    const std::string subnet = firstSubnet();
    int result = 0;
    for (int host = 1; host <= 254; ++host) {
        const std::string address = subnet + "." + std::to_string(host);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        // A socket that cannot be made skips that host.
        if (fd < 0)
            continue;
        if (connectWithin(fd, address, kConnectWaitMs)) {
            found.push_back(ScanHmi{address, askHostName(fd)});
            result = 1;
        }
        ::close(fd);
    }
    return result;
}
