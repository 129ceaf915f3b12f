// Network search: every host .1 to .254 of a /24 on port 9001, and the local
// networks it can search.
//
// Every address gets the status probe's connection wait, and a host is asked
// for its name the moment its connection is made, so a panel a few hundred
// milliseconds away is found as surely as the poller reaches it.

#include "OrvMonitorDLL.h"
#include "PanelProtocol.h"

#include <optional>

namespace {

constexpr SocketLayer::Milliseconds kNameExchangeBound{1000};
constexpr char kHostNameRequest[] = "GetHostName\r";
constexpr std::size_t kHostNameReply = 128;
constexpr int kFirstHost = 1;
constexpr int kLastHost = 254;
constexpr char kFallbackSubnet[] = "192.168.1";

// "10.1.2" of "10.1.2.7".
std::string subnetOf(std::uint32_t address) {
    const std::string text = SocketLayer::formatAddress(address);
    return text.substr(0, text.rfind('.'));
}

// The subnet of "A.B.C.0/24" or of any address "A.B.C.D".
std::optional<std::string> subnetOfNetworkText(const std::string& text) {
    const std::string suffix = "/24";
    std::string address = text;
    if (address.size() > suffix.size() && address.compare(address.size() - suffix.size(), suffix.size(), suffix) == 0)
        address.resize(address.size() - suffix.size());
    const std::optional<std::uint32_t> parsed = SocketLayer::parseDottedQuad(address);
    if (!parsed)
        return std::nullopt;
    return subnetOf(*parsed);
}

std::string defaultSubnet() {
    const std::vector<SocketLayer::LocalInterface> interfaces = SocketLayer::localInterfaces();
    return interfaces.empty() ? kFallbackSubnet : subnetOf(interfaces.front().address);
}

int scanSubnet(const std::string& subnet, std::list<ScanHmi>& found) {
    std::vector<std::string> addresses;
    std::vector<std::uint32_t> targets;
    for (int host = kFirstHost; host <= kLastHost; ++host) {
        addresses.push_back(subnet + "." + std::to_string(host));
        targets.push_back(SocketLayer::parseAddress(addresses.back()));
    }
    const SocketLayer::CancelTicket ticket = SocketLayer::CancelTicket::current();
    SocketLayer::ExchangePlan plan;
    plan.port = PanelProtocol::kPanelPort;
    plan.request.assign(kHostNameRequest, sizeof kHostNameRequest - 1);
    plan.replySize = kHostNameReply;
    plan.connectWait = PanelProtocol::kConnectWait;
    plan.exchangeBound = kNameExchangeBound;
    const std::vector<SocketLayer::ExchangeResult> results = SocketLayer::exchangeEach(targets, plan, ticket);
    // A cancelled search found nothing: its list would be a part of the network.
    if (ticket.cancelled())
        return 0;
    std::list<ScanHmi> accepted;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i].reach == SocketLayer::Reach::Connected)
            accepted.push_back(ScanHmi{addresses[i], PanelProtocol::hostNameFromReply(results[i].reply)});
    }
    const int result = accepted.empty() ? 0 : 1;
    found.splice(found.end(), accepted);
    return result;
}

} // namespace

int SacnEthDevice(std::list<ScanHmi>& found) {
    try {
        return scanSubnet(defaultSubnet(), found);
    } catch (...) {
        return 0;
    }
}

int SacnEthDeviceOn(std::string* network, std::list<ScanHmi>& found) {
    try {
        const std::optional<std::string> subnet = network ? subnetOfNetworkText(*network) : std::nullopt;
        return subnet ? scanSubnet(*subnet, found) : 0;
    } catch (...) {
        return 0;
    }
}

int LocalNetworks(std::list<LocalNetwork>& networks) {
    try {
        std::list<LocalNetwork> appended;
        for (const SocketLayer::LocalInterface& local : SocketLayer::localInterfaces())
            appended.push_back(
                LocalNetwork{local.name, SocketLayer::formatAddress(local.address), subnetOf(local.address) + ".0/24"});
        const int result = appended.empty() ? 0 : 1;
        networks.splice(networks.end(), appended);
        return result;
    } catch (...) {
        return 0;
    }
}
