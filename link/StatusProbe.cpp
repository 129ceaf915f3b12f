// Status probe and connection test.

#include "OrvMonitorDLL.h"
#include "PanelProtocol.h"

using namespace PanelProtocol;

int LinkEtherTest(std::string* address) {
    if (!address)
        return 0;
    std::optional<SocketLayer::Connection> link = OpenPanelLink(*address);
    if (!link)
        return 0;
    Request request = buildRequest(kCmdStatus, statusParam());
    link->sendAll(request.data(), request.size());
    std::uint8_t header[kHeaderSize] = {};
    link->receiveExactly(header, sizeof header);
    return parseHeader(header).status != 0 ? 1 : 2;
}

int LinkEtherTest2(std::string* address) {
    if (!address)
        return 0;
    return OpenPanelLink(*address) ? 1 : 0;
}
