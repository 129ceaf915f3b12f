// The status probe of many panels at once, on one thread: what `orvlink
// status` and its exporter need for lists of a thousand panels.

#include "OrvMonitorDLL.h"
#include "PanelProtocol.h"

using namespace PanelProtocol;

namespace {

// Connected maps to empty text; probeOf replaces it when the reply falls short or reports status
// 0.
const char* failureText(SocketLayer::Reach reach) {
    switch (reach) {
    case SocketLayer::Reach::Connected:
        return "";
    case SocketLayer::Reach::NotAnAddress:
        return "not an address";
    case SocketLayer::Reach::Refused:
        return "refused";
    case SocketLayer::Reach::TimedOut:
        return "timed out";
    case SocketLayer::Reach::Unreachable:
        return "unreachable";
    case SocketLayer::Reach::NoDescriptor:
        return "no descriptor";
    case SocketLayer::Reach::Cancelled:
        return "cancelled";
    }
    // Reached only for a value outside the named ones.
    return "";
}

PanelProbe probeOf(const std::string& address, const SocketLayer::ExchangeResult& result) {
    PanelProbe probe;
    probe.IPAddr = address;
    // Elapsed milliseconds become seconds: 1250 gives 1.25.
    probe.Seconds = static_cast<double>(result.elapsed.count()) / 1000.0;
    probe.Failure = failureText(result.reach);
    // Failed connections keep PanelProbe's default Status with only the failure text set.
    if (result.reach != SocketLayer::Reach::Connected)
        return probe;
    // Connected, but the peer closed, failed or hit the exchange bound before a whole header
    // arrived.
    if (result.reply.size() < kHeaderSize) {
        probe.Status = 2;
        probe.Failure = "no answer";
        return probe;
    }
    const bool nonZero = parseHeader(reinterpret_cast<const std::uint8_t*>(result.reply.data())).status != 0;
    probe.Status = nonZero ? 1 : 2;
    probe.Failure = nonZero ? "" : "status 0";
    return probe;
}

} // namespace

int LinkEtherTestEach(const std::list<std::string>& addresses, std::list<PanelProbe>& probes) {
    try {
        const SocketLayer::CancelTicket ticket = SocketLayer::CancelTicket::current();
        std::vector<std::uint32_t> targets;
        for (const std::string& address : addresses)
            targets.push_back(SocketLayer::parseAddress(address));
        const Request request = buildRequest(kCmdStatus, statusParam());
        SocketLayer::ExchangePlan plan;
        plan.port = kPanelPort;
        plan.request.assign(reinterpret_cast<const char*>(request.data()), request.size());
        plan.replySize = kHeaderSize;
        plan.connectWait = kConnectWait;
        plan.exchangeBound = kExchangeBound;
        const std::vector<SocketLayer::ExchangeResult> results = SocketLayer::exchangeEach(targets, plan, ticket);
        // Probes are gathered apart, then spliced on, so `probes` only grows once every result has
        // been mapped; earlier entries stay.
        std::list<PanelProbe> appended;
        bool allAnswer = true;
        auto address = addresses.begin();
        // exchangeEach returns exactly one result per target, in order, so the address iterator
        // stays aligned.
        for (const SocketLayer::ExchangeResult& result : results) {
            appended.push_back(probeOf(*address++, result));
            allAnswer = allAnswer && appended.back().Status == 1;
        }
        probes.splice(probes.end(), appended);
        // 1 only when every panel answered with status 1; an empty list gives 0.
        return allAnswer && !results.empty() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
