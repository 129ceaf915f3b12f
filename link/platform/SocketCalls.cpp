// What both halves of the socket calls share: the wake-up fires by closing
// its trigger end, which every wait on the watched end sees at once.

#include "SocketCalls.h"

namespace SocketCalls {

// 255.255.255.255 and 0.0.0.0 read the same in either byte order.
bool isNoAddress(std::uint32_t networkOrder) {
    return networkOrder == 0xFFFFFFFFu || networkOrder == 0u;
}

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
