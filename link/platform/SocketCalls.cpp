// What both halves of the socket calls share: the wake-up fires by closing
// its trigger end, which every wait on the watched end sees at once.

#include "SocketCalls.h"

namespace SocketCalls {

WakeUp::~WakeUp() {
    closeSocket(m_watched);
    closeSocket(m_trigger);
}

void WakeUp::fire() {
    if (m_fired.exchange(true))
        return;
    closeSocket(m_trigger);
    m_trigger = kNoSocket;
}

} // namespace SocketCalls
