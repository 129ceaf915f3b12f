#pragma once

// The platform's socket calls, and only those: SocketLayer builds its one
// engine on them. SocketCallsPosix.cpp holds the BSD socket and poll half,
// SocketCallsWindows.cpp the Winsock one, SocketCalls.cpp what both share.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace SocketCalls {

#if defined(_WIN32)
using Socket = std::uintptr_t;
#else
using Socket = int;
#endif
inline constexpr Socket kNoSocket = static_cast<Socket>(-1);

// Why a call did not succeed, in the terms the engine reports.
enum class Failure { None, WouldBlock, Refused, TimedOut, Unreachable, NoDescriptor };

// A non-blocking TCP socket that child processes do not inherit; kNoSocket and
// the reason when none could be made.
Socket openStream(Failure& failure);
void closeSocket(Socket socket);

// Starts connecting to an IPv4 address (network byte order): None when the
// connection was made at once, WouldBlock while it is under way.
Failure startConnect(Socket socket, std::uint32_t address, std::uint16_t port);
// Once a connecting socket is writable: None when it is connected, else why not.
Failure connectOutcome(Socket socket);

// Bytes sent or received (receive: 0 when the peer closed), or -1 with the
// reason. Never waits, never raises a signal, retries interrupted calls.
long sendSome(Socket socket, const void* data, std::size_t size, Failure& failure);
long receiveSome(Socket socket, void* data, std::size_t size, Failure& failure);

// Fires once, for every wait that watches it, for good. Without a handle
// (usable() false) a wait can only look at fired() now and then.
class WakeUp final {
public:
    WakeUp();
    ~WakeUp();
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    void fire();
    bool fired() const { return m_fired; }
    bool usable() const { return m_watched != kNoSocket; }
    Socket watched() const { return m_watched; }

private:
    std::atomic<bool> m_fired{false};
    Socket m_watched = kNoSocket;
    Socket m_trigger = kNoSocket;
};

struct Watch {
    Socket socket = kNoSocket;
    bool forWriting = false;
    bool ready = false; // set by waitReady
};

// Waits until a watched socket is ready, `wakeUp` (may be null) fired, or
// timeoutMs passed. A failed wait marks every socket ready, so that the calls
// that follow report the error.
void waitReady(std::span<Watch> watches, const WakeUp* wakeUp, int timeoutMs);

// IPv4 address in network byte order, parsed with the inet_addr rules;
// "not an address" yields 255.255.255.255.
std::uint32_t parseAddress(const std::string& text);
std::string formatAddress(std::uint32_t networkOrder);
// Strict dotted-quad IPv4 ("10.1.2.7", nothing else), network byte order.
std::optional<std::uint32_t> parseDottedQuad(const std::string& text);
// True for 255.255.255.255 and 0.0.0.0, which no panel can have.
bool isNoAddress(std::uint32_t networkOrder);

// An IPv4 address that is up and not loopback, with its interface's name.
struct LocalInterface {
    std::string name;
    std::uint32_t address = 0; // network byte order
};
// In the order the system lists them.
std::vector<LocalInterface> localInterfaces();

// Half the process's descriptor limit: room for the rest of the process.
std::size_t openSocketBudget();

} // namespace SocketCalls
