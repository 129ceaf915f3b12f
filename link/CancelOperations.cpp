// Ends the panel operations in progress: each waits on its cancel ticket.

#include "OrvMonitorDLL.h"
#include "CancelTicket.h"

void CancelPanelOperations() {
    try {
        SocketLayer::CancelTicket::cancelAll();
    } catch (...) {
        // Only the lock can throw; then no round could have been ended.
    }
}
