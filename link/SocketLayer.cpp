/*
 * Drives non-blocking sockets through connect, send and receive, either for one Connection or for
 * many addresses at once in ExchangeRun. Both share beginConnect, checkConnect and endAttempt,
 * which move an Attempt through its phases and record its Reach. Both wait only in waitOn, which
 * polls until a socket is ready, a deadline passes or the cancel ticket fires. Connection keeps
 * one deadline for all sends and receives, and setDeadline moves it. ExchangeRun gives each
 * attempt its own deadline: first the connect wait, then the exchange bound counted from the
 * moment of connecting.
 */
#include "SocketLayer.h"

#include <algorithm>
#include <climits>
#include <span>

namespace SocketLayer {

using SocketCalls::Failure;
using SocketCalls::Watch;

std::optional<std::string> localAddress() {
    const std::vector<LocalInterface> interfaces = localInterfaces();
    if (interfaces.empty())
        return std::nullopt;
    // Only the first interface listed is used; any others are ignored.
    return formatAddress(interfaces.front().address);
}

namespace {

// Without a wake-up handle a wait looks at the ticket this often.
constexpr Milliseconds kCancelSlice{20};

// Milliseconds from now until `until`, rounded up; a slice when the ticket
// cannot wake the wait.
int pollTimeout(Clock::time_point until, const CancelTicket& ticket) {
    const Clock::time_point now = Clock::now();
    // A passed deadline gives a zero timeout, so waitReady only looks at the sockets once without
    // blocking.
    if (until <= now)
        return 0;
    const SocketCalls::WakeUp* wakeUp = ticket.wakeUp();
    // The 20 ms slice applies only when a wake-up handle exists but is not usable, so each wait
    // returns soon enough for waitOn to recheck the ticket.
    const Milliseconds cap = !wakeUp || wakeUp->usable() ? Milliseconds(INT_MAX) : kCancelSlice;
    // Rounded up, so 0.4 ms left waits 1 ms rather than 0, which would spin until the deadline;
    // the cap keeps the value within int.
    return static_cast<int>(std::min(std::chrono::ceil<Milliseconds>(until - now), cap).count());
}

enum class WaitEnd { Ready, Deadline, Cancelled };

// The engine's only wait: until one of `watches` is ready, `until` passes or
// the ticket is cancelled. Sockets are looked at once even when `until` has
// passed, so what arrived in time is still taken.
WaitEnd waitOn(std::span<Watch> watches, const CancelTicket& ticket, Clock::time_point until) {
    // The ticket is checked before every wait, so an already cancelled ticket ends the wait
    // without polling.
    while (!ticket.cancelled()) {
        SocketCalls::waitReady(watches, ticket.wakeUp(), pollTimeout(until, ticket));
        if (std::any_of(watches.begin(), watches.end(), [](const Watch& watch) { return watch.ready; }))
            return WaitEnd::Ready;
        // Readiness is checked before the deadline, so a socket that turned ready at the last
        // moment still counts as Ready.
        if (Clock::now() >= until)
            return WaitEnd::Deadline;
    }
    return WaitEnd::Cancelled;
}

// Any failure other than the three named ones is reported as Unreachable.
Reach reachOf(Failure failure) {
    switch (failure) {
    case Failure::Refused:
        return Reach::Refused;
    case Failure::TimedOut:
        return Reach::TimedOut;
    case Failure::NoDescriptor:
        return Reach::NoDescriptor;
    default:
        return Reach::Unreachable;
    }
}

// The socket value is cleared after closing, so a later close or destructor finds kNoSocket
// instead of the old descriptor.
void endAttempt(Attempt& attempt, Reach reach) {
    SocketCalls::closeSocket(attempt.socket);
    attempt.socket = SocketCalls::kNoSocket;
    attempt.phase = Attempt::Phase::Done;
    attempt.reach = reach;
}

// Connected means the next step is sending; the reach stays Connected even if the exchange later
// stops.
void markConnected(Attempt& attempt) {
    attempt.phase = Attempt::Phase::Sending;
    attempt.reach = Reach::Connected;
}

// Starts connecting: the attempt is then Connecting, Sending (connected at
// once) or Done. Gives why no socket could be made, if none could.
Failure beginConnect(Attempt& attempt, std::uint32_t address, std::uint16_t port, Milliseconds wait) {
    // Resets every field, including the socket, so the caller must have ended any earlier attempt
    // first; connectTo does this by closing.
    attempt = Attempt{};
    attempt.started = Clock::now();
    attempt.deadline = attempt.started + wait;
    // An unusable address ends at once with no socket; the phase stays Done from the reset, and
    // Failure::None tells callers this is not a descriptor shortage.
    if (SocketCalls::isNoAddress(address)) {
        attempt.reach = Reach::NotAnAddress;
        return Failure::None;
    }
    Failure failure = Failure::None;
    attempt.socket = SocketCalls::openStream(failure);
    // Only this path returns a failure, which lets ExchangeRun tell a descriptor shortage apart
    // and hold the address back.
    if (attempt.socket == SocketCalls::kNoSocket) {
        attempt.reach = reachOf(failure);
        return failure;
    }
    const Failure started = SocketCalls::startConnect(attempt.socket, address, port);
    if (started == Failure::None)
        markConnected(attempt);
    else if (started == Failure::WouldBlock)
        attempt.phase = Attempt::Phase::Connecting;
    else
        endAttempt(attempt, reachOf(started));
    return Failure::None;
}

// Once the connecting socket is writable.
void checkConnect(Attempt& attempt) {
    // Called after the socket became writable; connectOutcome says whether the asynchronous
    // connect succeeded.
    const Failure outcome = SocketCalls::connectOutcome(attempt.socket);
    if (outcome == Failure::None)
        markConnected(attempt);
    else
        endAttempt(attempt, reachOf(outcome));
}

// Truncates, so 1.9 ms reads as 1 ms.
Milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<Milliseconds>(Clock::now() - start);
}

} // namespace

Connection::~Connection() {
    close();
}

// The socket is taken from `other`, so only this object closes it, and other's destructor ends an
// attempt that has no socket.
Connection::Connection(Connection&& other) noexcept
    : m_attempt(other.m_attempt), m_ticket(std::move(other.m_ticket)), m_deadline(other.m_deadline),
      m_interrupted(other.m_interrupted) {
    other.m_attempt.socket = SocketCalls::kNoSocket;
}

// The self-check keeps close() from shutting the socket that is about to be kept.
Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        m_attempt = other.m_attempt;
        m_ticket = std::move(other.m_ticket);
        m_deadline = other.m_deadline;
        m_interrupted = other.m_interrupted;
        other.m_attempt.socket = SocketCalls::kNoSocket;
    }
    return *this;
}

// Keeps the recorded reach, so a closed successful link still reads Connected; only the phase
// becomes Done.
void Connection::close() {
    endAttempt(m_attempt, m_attempt.reach);
}

bool Connection::connectTo(std::uint32_t address, std::uint16_t port, Milliseconds wait) {
    close();
    beginConnect(m_attempt, address, port, wait);
    // The connect is bounded by the connection's deadline as well: setDeadline(now + 500 ms) with
    // a 1000 ms wait gives up after 500 ms.
    const Clock::time_point until = std::min(m_deadline, m_attempt.deadline);
    while (m_attempt.phase == Attempt::Phase::Connecting) {
        if (!waitFor(true, until)) {
            // A cancelled ticket gives Cancelled; an end at either deadline gives TimedOut.
            endAttempt(m_attempt, cancelled() ? Reach::Cancelled : Reach::TimedOut);
            return false;
        }
        checkConnect(m_attempt);
    }
    // Done means beginConnect or checkConnect ended the attempt; otherwise the attempt is in
    // Sending.
    return m_attempt.phase != Attempt::Phase::Done;
}

bool Connection::waitFor(bool forWriting, Clock::time_point until) {
    Watch watch{m_attempt.socket, forWriting};
    if (waitOn({&watch, 1}, m_ticket, until) == WaitEnd::Ready)
        return true;
    m_interrupted = true;
    return false;
}

// `m_interrupted` stays set once any stop was seen, even if the deadline is moved later.
bool Connection::mustStop() {
    const bool stop = m_ticket.cancelled() || Clock::now() >= m_deadline;
    m_interrupted = m_interrupted || stop;
    return stop;
}

bool Connection::sendAll(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // Checked before each send, so a peer that accepts bytes slowly still cannot hold the call
        // past the deadline.
        if (mustStop())
            return false;
        Failure failure = Failure::None;
        const long n = SocketCalls::sendSome(m_attempt.socket, bytes + done, size - done, failure);
        // A partial send advances `done`. WouldBlock waits for writability up to m_deadline. A
        // zero count, any other failure or an ended wait returns false after whatever was already
        // sent.
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && failure == Failure::WouldBlock && waitFor(true, m_deadline))
            continue;
        else
            return false;
    }
    return true;
}

long Connection::receiveSome(void* data, std::size_t size) {
    while (!mustStop()) {
        Failure failure = Failure::None;
        const long n = SocketCalls::receiveSome(m_attempt.socket, data, size, failure);
        // A count of 0 passes through as the peer's close; only WouldBlock leads to a wait and
        // another try.
        if (n >= 0)
            return n;
        if (failure != Failure::WouldBlock || !waitFor(false, m_deadline))
            return -1;
    }
    // Reached when mustStop fires, possibly before any receive was made.
    return -1;
}

// Returns the count received, so callers compare it with `size`: a peer closing after 10 of 16
// bytes gives 10.
std::size_t Connection::receiveExactly(void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const long n = receiveSome(bytes + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

namespace {

// One address of exchangeEach, and how much of the request went out.
struct Exchange {
    // Position in the addresses and results, kept because finished exchanges are erased from
    // m_active.
    std::size_t index = 0;
    Attempt attempt;
    // Bytes of plan.request already sent, so sending resumes where a WouldBlock stopped it.
    std::size_t sent = 0;
};

// Runs every address's exchange on one thread, holding the unfinished ones in m_active and writing
// each outcome into m_results at its address's index.
class ExchangeRun final {
public:
    ExchangeRun(const std::vector<std::uint32_t>& addresses, const ExchangePlan& plan, const CancelTicket& ticket)
        : m_addresses(addresses), m_plan(plan), m_ticket(ticket), m_results(addresses.size()),
          m_budget(SocketCalls::openSocketBudget()) {}

    // Each round starts what the budget allows, waits once, advances the ready sockets, then ends
    // the overdue exchanges and removes finished ones. It returns when nothing is active, which
    // start guarantees only after every address has been started.
    std::vector<ExchangeResult> run() {
        while (!m_ticket.cancelled()) {
            startWhileRoom();
            if (m_active.empty())
                return std::move(m_results);
            waitAndAdvance();
            expireAndRetire();
        }
        cancelTheRest();
        return std::move(m_results);
    }

private:
    void startWhileRoom() {
        // Short of descriptors while others are open: the next one waits until one closes.
        while (m_next < m_addresses.size() && m_active.size() < m_budget && start(m_next))
            ++m_next;
    }

    // False only when no descriptor could be had for the address while others hold some.
    bool start(std::size_t index) {
        Exchange exchange;
        exchange.index = index;
        const Failure failure = beginConnect(exchange.attempt, m_addresses[index], m_plan.port, m_plan.connectWait);
        // With nothing active the shortage cannot be waited out, so the address is recorded with
        // the NoDescriptor reach that beginConnect set.
        if (failure == Failure::NoDescriptor && !m_active.empty())
            return false;
        // An immediate connect sends at once, which may already finish the exchange; the Done
        // check below then records it.
        if (exchange.attempt.phase == Attempt::Phase::Sending)
            connected(exchange);
        if (exchange.attempt.phase == Attempt::Phase::Done)
            record(exchange);
        else
            m_active.push_back(exchange);
        return true;
    }

    void finish(Exchange& exchange, Reach reach) {
        endAttempt(exchange.attempt, reach);
        record(exchange);
    }

    void record(const Exchange& exchange) {
        ExchangeResult& result = m_results[exchange.index];
        result.reach = exchange.attempt.reach;
        // Measured from the start of the connect until now; an address that never opened a socket
        // gets about 0.
        result.elapsed = since(exchange.attempt.started);
    }

    // The exchange's own bound starts now, and the request goes out at once.
    void connected(Exchange& exchange) {
        // Replaces the connect deadline: with 1000 ms for each, a slow connect plus a slow reply
        // can take about 2 s in all.
        exchange.attempt.deadline = Clock::now() + m_plan.exchangeBound;
        advanceSending(exchange);
    }

    void advanceSending(Exchange& exchange) {
        const std::string& request = m_plan.request;
        while (exchange.sent < request.size()) {
            Failure failure = Failure::None;
            const long n = SocketCalls::sendSome(exchange.attempt.socket, request.data() + exchange.sent,
                                                 request.size() - exchange.sent, failure);
            // The phase stays Sending, so the next wait watches for writability again.
            if (n < 0 && failure == Failure::WouldBlock)
                return;
            // A zero count or a hard failure ends the exchange as Connected with an empty reply;
            // the caller judges the reply.
            if (n <= 0) {
                finish(exchange, Reach::Connected);
                return;
            }
            exchange.sent += static_cast<std::size_t>(n);
        }
        exchange.attempt.phase = Attempt::Phase::Receiving;
        // With no reply wanted, the exchange ends once the request is out.
        if (m_plan.replySize == 0)
            finish(exchange, Reach::Connected);
    }

    void advanceReceiving(Exchange& exchange) {
        std::string& reply = m_results[exchange.index].reply;
        char buffer[4096];
        // Never asks for more than is missing: with replySize 16 and 10 bytes held it asks for 6,
        // so the reply never grows past replySize.
        const std::size_t wanted = std::min(sizeof buffer, m_plan.replySize - reply.size());
        Failure failure = Failure::None;
        const long n = SocketCalls::receiveSome(exchange.attempt.socket, buffer, wanted, failure);
        if (n < 0 && failure == Failure::WouldBlock)
            return;
        if (n > 0)
            reply.append(buffer, static_cast<std::size_t>(n));
        // A close, a hard failure or a full reply all end as Connected; only the reply length
        // tells them apart.
        if (n <= 0 || reply.size() >= m_plan.replySize)
            finish(exchange, Reach::Connected);
    }

    void advance(Exchange& exchange) {
        switch (exchange.attempt.phase) {
        case Attempt::Phase::Connecting:
            checkConnect(exchange.attempt);
            if (exchange.attempt.phase == Attempt::Phase::Sending)
                connected(exchange);
            else
                record(exchange);
            break;
        case Attempt::Phase::Sending:
            advanceSending(exchange);
            break;
        case Attempt::Phase::Receiving:
            advanceReceiving(exchange);
            break;
        case Attempt::Phase::Done:
            break;
        }
    }

    void waitAndAdvance() {
        std::vector<Watch> watches;
        watches.reserve(m_active.size());
        Clock::time_point nearest = Clock::time_point::max();
        for (const Exchange& exchange : m_active) {
            // watches[k] pairs with m_active[k]; writability is watched while connecting or
            // sending, readability while receiving.
            watches.push_back({exchange.attempt.socket, exchange.attempt.phase != Attempt::Phase::Receiving});
            // Waiting until the nearest deadline lets the earliest overdue exchange be ended
            // promptly.
            nearest = std::min(nearest, exchange.attempt.deadline);
        }
        // A deadline or cancel leaves nothing to advance; expireAndRetire and run's loop handle
        // those cases.
        if (waitOn(watches, m_ticket, nearest) != WaitEnd::Ready)
            return;
        for (std::size_t k = 0; k < watches.size(); ++k)
            if (watches[k].ready)
                advance(m_active[k]);
    }

    void expireAndRetire() {
        const Clock::time_point now = Clock::now();
        for (Exchange& exchange : m_active) {
            const Attempt::Phase phase = exchange.attempt.phase;
            if (phase == Attempt::Phase::Done || exchange.attempt.deadline > now)
                continue;
            // An overdue connect is TimedOut; an overdue send or receive still counts as Connected
            // and keeps any partial reply.
            finish(exchange, phase == Attempt::Phase::Connecting ? Reach::TimedOut : Reach::Connected);
        }
        // Removal happens after the loop, so no element is erased while it is being iterated.
        std::erase_if(m_active,
                      [](const Exchange& exchange) { return exchange.attempt.phase == Attempt::Phase::Done; });
    }

    // Whatever is still under way or not yet started ends now.
    void cancelTheRest() {
        for (Exchange& exchange : m_active)
            if (exchange.attempt.phase != Attempt::Phase::Done)
                finish(exchange, Reach::Cancelled);
        m_active.clear();
        // Addresses never started keep an empty reply and zero elapsed time.
        for (std::size_t index = m_next; index < m_addresses.size(); ++index)
            m_results[index].reach = Reach::Cancelled;
    }

    // These are references into the caller's arguments; exchangeEach builds and runs the object in
    // one expression, so they outlive it.
    const std::vector<std::uint32_t>& m_addresses;
    const ExchangePlan& m_plan;
    const CancelTicket& m_ticket;
    std::vector<ExchangeResult> m_results;
    std::vector<Exchange> m_active;
    std::size_t m_next = 0;
    std::size_t m_budget;
};

} // namespace

std::vector<ExchangeResult> exchangeEach(const std::vector<std::uint32_t>& addresses, const ExchangePlan& plan,
                                         const CancelTicket& ticket) {
    return ExchangeRun(addresses, plan, ticket).run();
}

} // namespace SocketLayer
