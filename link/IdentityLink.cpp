// Identity link: the panel's machine code, MD5 value and two further words.

#include "ExportBoundary.h"
#include "OrvMonitorDLL.h"
#include "PanelProtocol.h"

#include <algorithm>
#include <vector>

using namespace PanelProtocol;

namespace {

// Reads the identity body as far as the buffer of the protocol goes; only the
// bytes that can hold the text are kept, the rest is taken off and dropped.
std::vector<std::uint8_t> receiveIdentityBody(SocketLayer::Connection& link, std::uint32_t bodyLength) {
    std::vector<std::uint8_t> kept(kIdentityTextEnd, 0);
    const std::size_t wanted = std::min<std::size_t>(bodyLength, kIdentityBodyBuffer);
    std::size_t keptCount = std::min(wanted, kept.size());
    if (link.receiveExactly(kept.data(), keptCount) < keptCount)
        return kept;
    std::vector<std::uint8_t> scratch(64 * 1024);
    for (std::size_t done = keptCount; done < wanted;) {
        long n = link.receiveSome(scratch.data(), std::min(scratch.size(), wanted - done));
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return kept;
}

} // namespace

int LinkEther(std::string* address, std::string& out1, std::string& out2, std::string& out3, std::string& out4) {
    return failureOnException([&] {
        if (!address)
            return 0;
        std::optional<SocketLayer::Connection> link = OpenPanelLink(*address, SocketLayer::CancelTicket::current());
        if (!link)
            return 0;
        Request request = buildRequest(kCmdIdentity, 0);
        link->sendAll(request.data(), request.size());
        std::uint8_t headerBytes[kHeaderSize] = {};
        link->receiveExactly(headerBytes, sizeof headerBytes);
        std::vector<std::uint8_t> body = receiveIdentityBody(*link, parseHeader(headerBytes).bodyLength);
        link->close();
        if (link->cancelled())
            return 0;

        std::vector<std::string> tokens = SplitText(decodeIdentityText(body.data(), body.size()), " ");
        if (tokens.size() == 4) {
            out1 = tokens[0];
            out2 = tokens[1];
            out4 = tokens[2];
            out3 = tokens[3];
        }
        return 1;
    });
}
