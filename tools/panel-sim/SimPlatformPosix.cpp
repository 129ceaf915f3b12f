/*
 * Provides the simulator's socket, text and scratch-file helpers on POSIX systems. A server
 * listens with listenOn, makes a pipe-based WakeUp with makeWakeUp, and blocks in
 * waitForConnection until a client arrives or fire writes to the pipe; it then takes the client
 * with acceptFrom. sendSome and receiveSome retry calls that a signal interrupted. Text is recoded
 * from UTF-8 through iconv, and closeWakeUp releases both ends of the pipe.
 */
#include "SimPlatform.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace SimPlatform {

namespace {

// Converts in one iconv call, and an unavailable conversion gives an empty string. On invalid
// input iconv stops, and the bytes converted so far are kept. Four output bytes per input byte,
// plus four, is enough for UTF-8 to UTF-32, where one input byte can become four output bytes.
std::string recode(const char* from, const char* to, const std::string& input) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string output(input.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    ::iconv(cd, &in, &inLeft, &out, &outLeft);
    ::iconv_close(cd);
    // outLeft is the unused tail of the buffer. For example, 3 ASCII bytes going to UTF-16LE get a
    // 16-byte buffer, leave 10 bytes unused, and return 6 bytes.
    output.resize(output.size() - outLeft);
    return output;
}

// Without the retry, a signal arriving during send or recv would look like a failed connection. A
// result of 0 and every other error pass straight through.
template <typename Call> long retryingInterrupted(Call call) {
    ssize_t n;
    do {
        n = call();
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

} // namespace

Socket listenOn(const std::string& address, std::uint16_t port, bool smallReceiveBuffer) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return kNoSocket;
    // Lets the port be bound again while connections from an earlier run are still in TIME_WAIT.
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (smallReceiveBuffer) {
        int small = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
        ::close(listener);
        return kNoSocket;
    }
    return listener;
}

Socket acceptFrom(Socket listener) {
    const int socket = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0)
        return kNoSocket;
    // A record and its content go out as two sends; without this the
    // second waits for the client's delayed acknowledgement.
    int noDelay = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return socket;
}

long sendSome(Socket socket, const char* data, std::size_t size) {
    // MSG_NOSIGNAL makes a send to a vanished peer fail with EPIPE instead of raising SIGPIPE,
    // which would end the process.
    return retryingInterrupted([&] { return ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL); });
}

long receiveSome(Socket socket, char* data, std::size_t size) {
    return retryingInterrupted([&] { return ::recv(static_cast<int>(socket), data, size, 0); });
}

void shutdownBoth(Socket socket) {
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void closeSocket(Socket socket) {
    if (socket != kNoSocket)
        ::close(static_cast<int>(socket));
}

bool makeWakeUp(WakeUp& wakeUp) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    wakeUp.watched = ends[0];
    wakeUp.trigger = ends[1];
    return true;
}

void fire(const WakeUp& wakeUp) {
    const char wake = 1;
    [[maybe_unused]] ssize_t ignored = ::write(static_cast<int>(wakeUp.trigger), &wake, 1);
}

void closeWakeUp(WakeUp& wakeUp) {
    closeSocket(wakeUp.watched);
    closeSocket(wakeUp.trigger);
    wakeUp = {};
}

// Returns true only when the listener is readable. The wake-up is checked first, so a stop wins
// over a waiting client. Its byte is never read, so after one fire every later call returns false
// at once.
bool waitForConnection(Socket listener, const WakeUp& wakeUp) {
    for (;;) {
        pollfd watched[2] = {{static_cast<int>(listener), POLLIN, 0}, {static_cast<int>(wakeUp.watched), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (watched[1].revents)
            return false;
        if (watched[0].revents & POLLIN)
            return true;
    }
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string utf8ToUtf16Le(const std::string& utf8) {
    return recode("UTF-8", "UTF-16LE", utf8);
}

std::string utf8ToUtf32Le(const std::string& utf8) {
    return recode("UTF-8", "UTF-32LE", utf8);
}

std::filesystem::path newScratchFile() {
    // mkstemp creates the file and fills in the XXXXXX. Only the name is kept, and the descriptor
    // is closed at once.
    char scratch[] = "/tmp/panel-sim-svg-XXXXXX";
    const int fd = ::mkstemp(scratch);
    if (fd < 0)
        return {};
    ::close(fd);
    return scratch;
}

std::string narrowPath(const std::filesystem::path& path) {
    return path.string();
}

} // namespace SimPlatform
