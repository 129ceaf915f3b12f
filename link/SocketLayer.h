#pragma once

// The library's one socket engine. Everything above it speaks in addresses,
// byte strings and time-outs; the platform's calls sit below it in
// platform/SocketCalls.h. A single connection and a many-address exchange are
// the same run of steps (connect, send, receive), and every wait of either
// ends at its deadline or at once when its cancel ticket is cancelled.

#include "CancelTicket.h"
#include "platform/SocketCalls.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SocketLayer {

using Milliseconds = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

using SocketCalls::formatAddress;
using SocketCalls::LocalInterface;
using SocketCalls::localInterfaces;
using SocketCalls::parseAddress;
using SocketCalls::parseDottedQuad;

// First IPv4 address of an interface that is up and not loopback.
std::optional<std::string> localAddress();

// How one address's connection ended.
enum class Reach { Connected, NotAnAddress, Refused, TimedOut, Unreachable, NoDescriptor, Cancelled };

// One address on its way through the engine's steps.
struct Attempt {
    enum class Phase { Connecting, Sending, Receiving, Done };
    SocketCalls::Socket socket = SocketCalls::kNoSocket;
    Phase phase = Phase::Done;
    Reach reach = Reach::TimedOut;
    Clock::time_point started;
    Clock::time_point deadline; // of the phase under way
};

// One TCP connection, a run of one address; closed when the object goes. Every
// wait on it ends at the deadline or when its cancel ticket is cancelled.
class Connection final {
public:
    explicit Connection(CancelTicket ticket) : m_ticket(std::move(ticket)) {}
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects within `wait`. False when no connection was made.
    bool connectTo(std::uint32_t address, std::uint16_t port, Milliseconds wait);
    // No send or receive waits past this point, however the peer trickles.
    void setDeadline(Clock::time_point deadline) { m_deadline = deadline; }
    // Sends all bytes unless the peer goes away or a wait ends.
    bool sendAll(const void* data, std::size_t size);
    // Bytes received, 0 when the peer closed, -1 on an error or when a wait ended.
    long receiveSome(void* data, std::size_t size);
    // Receives until `size` bytes arrived, the peer closed or a call failed.
    std::size_t receiveExactly(void* data, std::size_t size);
    // True once a wait ended at the deadline or the cancel.
    bool interrupted() const { return m_interrupted; }
    bool cancelled() const { return m_ticket.cancelled(); }
    void close();

private:
    // False (and interrupted) when the wait ended at the deadline or the cancel.
    bool waitFor(bool forWriting, Clock::time_point until);
    // True (and interrupted) once the ticket is cancelled or the deadline passed.
    bool mustStop();

    Attempt m_attempt;
    CancelTicket m_ticket;
    Clock::time_point m_deadline = Clock::time_point::max();
    bool m_interrupted = false;
};

// What exchangeEach does with every address: connect within `connectWait`,
// send `request` as soon as the connection is made, and collect the reply
// until `replySize` bytes arrived, the peer closed or failed, or
// `exchangeBound` passed since the connection was made, however the peer
// trickles. At most half the process's descriptor limit is open at once; the
// other addresses wait for a socket to close.
struct ExchangePlan {
    std::uint16_t port = 0;
    std::string request;
    std::size_t replySize = 0;
    Milliseconds connectWait{1000};
    Milliseconds exchangeBound{1000};
};

struct ExchangeResult {
    Reach reach = Reach::TimedOut;
    std::string reply;
    Milliseconds elapsed{0}; // from the start of the connect to the end of the exchange
};

// Exchanges with every address at the same time on one thread; results[i]
// belongs to addresses[i]. Once `ticket` is cancelled every address not yet
// done ends with Reach::Cancelled at once. Every socket is closed before it
// returns.
std::vector<ExchangeResult> exchangeEach(const std::vector<std::uint32_t>& addresses, const ExchangePlan& plan,
                                         const CancelTicket& ticket);

} // namespace SocketLayer
