// Network search: every host .1 to .254 of the local /24 on port 9001.

#include "OrvMonitorDLL.h"
#include "PanelProtocol.h"

#include <cstdio>

namespace {

constexpr SocketLayer::Milliseconds kScanConnectWait{5};
constexpr SocketLayer::Milliseconds kScanIoTimeout{1000};
constexpr char kHostNameRequest[] = "GetHostName\r";
constexpr std::size_t kHostNameReply = 128;

struct Subnet {
    int a = 192, b = 168, c = 1;
};

Subnet localSubnet() {
    Subnet subnet;
    std::optional<std::string> local = SocketLayer::localAddress();
    if (local) {
        int last = 0;
        std::sscanf(local->c_str(), "%d.%d.%d.%d", &subnet.a, &subnet.b, &subnet.c, &last);
    }
    return subnet;
}

std::string askHostName(SocketLayer::Connection& connection) {
    connection.setTimeouts(kScanIoTimeout, kScanIoTimeout);
    connection.sendAll(kHostNameRequest, sizeof kHostNameRequest - 1);
    char reply[kHostNameReply + 1] = {};
    connection.receiveExactly(reply, kHostNameReply);
    return std::string(reply);
}

} // namespace

int SacnEthDevice(std::list<ScanHmi>& found) {
    const Subnet subnet = localSubnet();
    int result = 0;
    for (int host = 1; host < 255; ++host) {
        char address[64] = {};
        std::snprintf(address, sizeof address, "%d.%d.%d.%d", subnet.a, subnet.b, subnet.c, host);
        SocketLayer::Connection connection;
        if (!connection.connectTo(SocketLayer::parseAddress(address), PanelProtocol::kPanelPort, kScanConnectWait))
            continue;
        std::string hostName = askHostName(connection);
        connection.close();
        found.push_back(ScanHmi{address, hostName});
        result = 1;
    }
    return result;
}
