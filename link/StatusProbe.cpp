// Status probe and connection test.

#include "ExportBoundary.h"
#include "OrvMonitorDLL.h"
#include "PanelProtocol.h"

using namespace PanelProtocol;

int LinkEtherTest(std::string* address) {
    return failureOnException([&] {
        if (!address)
            return 0;
        std::optional<SocketLayer::Connection> link = AskPanel(*address, kCmdStatus, statusParam());
        if (!link)
            return 0;
        const int result = readStatusReply(*link);
        return link->cancelled() ? 0 : result;
    });
}

int LinkEtherTest2(std::string* address) {
    return failureOnException([&] {
        if (!address)
            return 0;
        std::optional<SocketLayer::Connection> link = OpenPanelLink(*address, SocketLayer::CancelTicket::current());
        return link && !link->cancelled() ? 1 : 0;
    });
}
