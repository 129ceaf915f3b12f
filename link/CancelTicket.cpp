/*
 * Keeps one shared wake-up per cancel round under a mutex. current hands out the round's wake-up,
 * making one if none exists. cancelAll detaches it before firing, so tickets taken later start a
 * fresh round.
 */
#include "CancelTicket.h"

#include <mutex>

namespace SocketLayer {

namespace {
std::mutex g_roundMutex;
std::shared_ptr<SocketCalls::WakeUp> g_round; // made by the first ticket of a round
} // namespace

CancelTicket CancelTicket::current() {
    std::lock_guard lock(g_roundMutex);
    if (!g_round)
        g_round = std::make_shared<SocketCalls::WakeUp>();
    return CancelTicket(g_round);
}

void CancelTicket::cancelAll() {
    std::shared_ptr<SocketCalls::WakeUp> ended;
    {
        std::lock_guard lock(g_roundMutex);
        ended.swap(g_round);
    }
    if (ended)
        ended->fire();
}

} // namespace SocketLayer
