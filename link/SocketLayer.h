#pragma once

// The library's only contact with the platform's sockets. Everything above it
// speaks in addresses, byte strings and time-outs, so a Winsock build needs
// only another SocketLayer.cpp.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SocketLayer {

using Milliseconds = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// IPv4 address in network byte order, parsed with the inet_addr rules;
// "not an address" yields INADDR_NONE (255.255.255.255).
std::uint32_t parseAddress(const std::string& text);
std::string formatAddress(std::uint32_t networkOrder);

// An IPv4 address that is up and not loopback, with its interface's name.
struct LocalInterface {
    std::string name;
    std::uint32_t address = 0; // network byte order
};
// In the order the system lists them.
std::vector<LocalInterface> localInterfaces();
// First IPv4 address of an interface that is up and not loopback.
std::optional<std::string> localAddress();
// Strict dotted-quad IPv4 ("10.1.2.7", nothing else), network byte order.
std::optional<std::uint32_t> parseDottedQuad(const std::string& text);

// A ticket of the current cancel round. An operation takes one when it starts;
// cancelAll ends the round, so only tickets taken before the call see it.
class CancelTicket final {
public:
    CancelTicket() = default;
    static CancelTicket current();
    static void cancelAll();
    struct Round; // one pipe per round, shared by its tickets

    bool cancelled() const;
    // Readable once the round is cancelled; -1 when no handle could be made
    // (then waits look at cancelled() in short slices).
    int waitHandle() const;

private:
    explicit CancelTicket(std::shared_ptr<Round> round) : m_round(std::move(round)) {}
    std::shared_ptr<Round> m_round;
};

// One TCP connection; closed when the object goes. Every wait on it ends at the
// deadline, at the idle time-out, or when its cancel ticket is cancelled.
class Connection final {
public:
    Connection() = default;
    explicit Connection(CancelTicket ticket) : m_ticket(std::move(ticket)) {}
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

    // How long one send or receive may wait for the peer (the longer of the two).
    void setTimeouts(Milliseconds sendTimeout, Milliseconds receiveTimeout);
    // No send or receive waits past this point, however the peer trickles.
    void setDeadline(Clock::time_point deadline) { m_deadline = deadline; }
    // Sends all bytes unless the peer goes away or a wait ends.
    bool sendAll(const void* data, std::size_t size);
    // Bytes received, 0 when the peer closed, -1 on an error or when a wait ended.
    long receiveSome(void* data, std::size_t size);
    // Receives until `size` bytes arrived, the peer closed or a call failed.
    std::size_t receiveExactly(void* data, std::size_t size);
    // True once a wait ended at the deadline, the idle time-out or the cancel.
    bool interrupted() const { return m_interrupted; }
    bool cancelled() const { return m_ticket.cancelled(); }
    void close();

private:
    enum class Wait { Ready, Interrupted };
    Wait waitFor(short events, Clock::time_point until);
    Clock::time_point waitLimit() const;
    // True (and interrupted) once the ticket is cancelled or the deadline passed.
    bool mustStop();

    int m_fd = -1;
    CancelTicket m_ticket;
    Clock::time_point m_deadline = Clock::time_point::max();
    std::optional<Milliseconds> m_idleTimeout;
    bool m_interrupted = false;
};

// Outcome of one address's connection in exchangeEach.
enum class Reach { Connected, NotAnAddress, Refused, TimedOut, Unreachable, NoDescriptor };

// What exchangeEach does with every address: connect within `connectWait`,
// send `request` as soon as the connection is made, and collect the reply
// until `replySize` bytes arrived, the peer closed or failed, or
// `exchangeBound` passed since the connection was made, however the peer
// trickles. At most `maxOpen` sockets are open at once (0: as many as the
// process's descriptor limit allows, see openSocketBudget).
struct ExchangePlan {
    std::uint16_t port = 0;
    std::string request;
    std::size_t replySize = 0;
    Milliseconds connectWait{1000};
    Milliseconds exchangeBound{1000};
    std::size_t maxOpen = 0;
};

struct ExchangeResult {
    Reach reach = Reach::TimedOut;
    std::string reply;
    Milliseconds elapsed{0}; // from the start of the connect to the end of the exchange
};

// Exchanges with every address at the same time on one thread; results[i]
// belongs to addresses[i]. Every socket is closed before it returns.
std::vector<ExchangeResult> exchangeEach(const std::vector<std::uint32_t>& addresses, const ExchangePlan& plan);

// Half the process's descriptor limit: room for the rest of the process.
std::size_t openSocketBudget();

} // namespace SocketLayer
