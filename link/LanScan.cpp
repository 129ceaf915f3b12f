// Network search: every host .1 to .254 of the local /24 on port 9001.
//
// All hosts are tried at once and asked for their names at once. With
// ORVMONITOR_SEQUENTIAL=1 in the environment the search tries one host after
// the other instead (5 ms connection wait each), as earlier versions did; the
// benchmarks compare the two.

#include "OrvMonitorDLL.h"
#include "PanelProtocol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr SocketLayer::Milliseconds kScanConnectWait{5};
// How long all connects together may take once the last one went out. A LAN
// answers a connect within a millisecond or two; 200 ms leaves room for a
// panel that is slow to answer on a busy network, and keeps the search within
// about 1.3 s when a silent host spends its whole second on its name.
constexpr SocketLayer::Milliseconds kScanConnectWindow{200};
constexpr SocketLayer::Milliseconds kScanIoTimeout{1000};
constexpr char kHostNameRequest[] = "GetHostName\r";
constexpr std::size_t kHostNameReply = 128;
constexpr int kFirstHost = 1;
constexpr int kLastHost = 254;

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

std::string hostAddress(const Subnet& subnet, int host) {
    char address[64] = {};
    std::snprintf(address, sizeof address, "%d.%d.%d.%d", subnet.a, subnet.b, subnet.c, host);
    return address;
}

bool sequentialDesign() {
    const char* value = std::getenv("ORVMONITOR_SEQUENTIAL");
    return value && std::strcmp(value, "1") == 0;
}

std::string askHostName(SocketLayer::Connection& connection) {
    connection.setTimeouts(kScanIoTimeout, kScanIoTimeout);
    connection.sendAll(kHostNameRequest, sizeof kHostNameRequest - 1);
    std::string reply(kHostNameReply, '\0');
    reply.resize(connection.receiveExactly(reply.data(), kHostNameReply));
    return PanelProtocol::hostNameFromReply(reply);
}

int scanSequentially(const Subnet& subnet, std::list<ScanHmi>& found) {
    int result = 0;
    for (int host = kFirstHost; host <= kLastHost; ++host) {
        const std::string address = hostAddress(subnet, host);
        SocketLayer::Connection connection;
        if (!connection.connectTo(SocketLayer::parseAddress(address), PanelProtocol::kPanelPort, kScanConnectWait))
            continue;
        std::string name = askHostName(connection);
        connection.close();
        found.push_back(ScanHmi{address, name});
        result = 1;
    }
    return result;
}

int scanConcurrently(const Subnet& subnet, std::list<ScanHmi>& found) {
    std::vector<std::string> addresses;
    std::vector<std::uint32_t> targets;
    for (int host = kFirstHost; host <= kLastHost; ++host) {
        addresses.push_back(hostAddress(subnet, host));
        targets.push_back(SocketLayer::parseAddress(addresses.back()));
    }
    std::vector<SocketLayer::Connection> connections;
    const std::vector<bool> connected =
        SocketLayer::connectAll(targets, PanelProtocol::kPanelPort, kScanConnectWindow, connections);
    std::vector<SocketLayer::Connection*> accepted;
    std::vector<std::size_t> acceptedIndex;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        if (connected[i]) {
            accepted.push_back(&connections[i]);
            acceptedIndex.push_back(i);
        }
    }
    const std::vector<std::string> replies = SocketLayer::exchangeAll(
        accepted, std::string(kHostNameRequest, sizeof kHostNameRequest - 1), kHostNameReply, kScanIoTimeout);
    for (std::size_t k = 0; k < accepted.size(); ++k)
        found.push_back(ScanHmi{addresses[acceptedIndex[k]], PanelProtocol::hostNameFromReply(replies[k])});
    return accepted.empty() ? 0 : 1;
}

} // namespace

int SacnEthDevice(std::list<ScanHmi>& found) {
    const Subnet subnet = localSubnet();
    return sequentialDesign() ? scanSequentially(subnet, found) : scanConcurrently(subnet, found);
}
