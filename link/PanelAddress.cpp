#include "OrvMonitorDLL.h"

#include "SocketLayer.h"

bool IsPanelAddress(const std::string& text) {
    return SocketLayer::parseDottedQuad(text).has_value();
}

std::string NetworkOfAddress(const std::string& address) {
    if (!IsPanelAddress(address))
        return {};
    return address.substr(0, address.rfind('.')) + ".0/24";
}
