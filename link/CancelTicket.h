#pragma once

// A ticket of the current cancel round. An operation takes one when it starts;
// cancelAll ends the round, so only tickets taken before the call see it, and
// every wait of those operations wakes up at once.

#include "platform/SocketCalls.h"

#include <memory>

namespace SocketLayer {

class CancelTicket final {
public:
    // A ticket that is never cancelled.
    CancelTicket() = default;
    static CancelTicket current();
    static void cancelAll();

    bool cancelled() const { return m_round && m_round->fired(); }
    // What a wait watches besides its sockets; null for a ticket of no round.
    const SocketCalls::WakeUp* wakeUp() const { return m_round.get(); }

private:
    explicit CancelTicket(std::shared_ptr<SocketCalls::WakeUp> round) : m_round(std::move(round)) {}
    std::shared_ptr<SocketCalls::WakeUp> m_round;
};

} // namespace SocketLayer
