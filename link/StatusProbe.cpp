// Status probe and connection test.

#include "ExportBoundary.h"
#include "OrvMonitorDLL.h"
#include "PanelProtocol.h"

using namespace PanelProtocol;

// Returns 1 for a whole status header with non-zero status, 2 when the answer was short or zero,
// and 0 for a null address, no link or a cancel.
int LinkEtherTest(std::string* address) {
    return failureOnException([&] {
        if (!address)
            return 0;
        std::optional<SocketLayer::Connection> link = OpenPanelLink(*address, SocketLayer::CancelTicket::current());
        if (!link)
            return 0;
        Request request = buildRequest(kCmdStatus, statusParam());
        // The send result is not checked; a failed send shows up as a short header, giving 2.
        link->sendAll(request.data(), request.size());
        std::uint8_t header[kHeaderSize] = {};
        // A status counts only when all of its bytes arrived.
        const bool whole = link->receiveExactly(header, sizeof header) == sizeof header;
        if (link->cancelled())
            return 0;
        return whole && parseHeader(header).status != 0 ? 1 : 2;
    });
}

// Returns 1 when a link could be opened and the ticket is not cancelled; no bytes are exchanged.
int LinkEtherTest2(std::string* address) {
    return failureOnException([&] {
        if (!address)
            return 0;
        std::optional<SocketLayer::Connection> link = OpenPanelLink(*address, SocketLayer::CancelTicket::current());
        return link && !link->cancelled() ? 1 : 0;
    });
}
