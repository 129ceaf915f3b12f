/*
 * Encodes and decodes the panel protocol's fixed layouts byte by byte and opens a panel's TCP
 * link. A request is zero-filled, then holds cmdParam at bytes 0 to 3, the command at 4 to 7 and
 * the client name from byte 8; identity text is read as UTF-32LE units from byte 136 up to byte
 * 456.
 */
#include "PanelProtocol.h"

#include "NarrowText.h"

#include <cstring>

namespace PanelProtocol {

std::uint32_t readLe32(const std::uint8_t* bytes) {
    // Bytes 01 02 03 04 read as 0x04030201.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void writeLe32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void EncodeClientName(Request& request) {
    static const std::u32string kName = U"VODI";
    std::uint8_t* field = request.data() + kClientNameOffset;
    std::memset(field, 0, kClientNameSize);
    // Four bytes per character: the field holds 32 at most and the rest stays zero.
    for (std::size_t i = 0; i < kName.size() && 4 * i + 4 <= kClientNameSize; ++i)
        writeLe32(field + 4 * i, static_cast<std::uint32_t>(kName[i]));
}

Request buildRequest(std::uint32_t command, std::uint32_t cmdParam) {
    Request request{};
    writeLe32(request.data(), cmdParam);
    writeLe32(request.data() + 4, command);
    EncodeClientName(request);
    return request;
}

ReplyHeader parseHeader(const std::uint8_t* bytes) {
    ReplyHeader header;
    // The caller must pass at least 12 bytes.
    header.tag = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    header.kind = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
    header.bodyLength = readLe32(bytes + 4);
    header.status = readLe32(bytes + 8);
    return header;
}

std::uint32_t statusParam() {
    std::optional<std::string> local = SocketLayer::localAddress();
    if (!local || local->empty())
        return 1;
    char last = local->back();
    return (last >= '0' && last <= '9') ? static_cast<std::uint32_t>(last - '0') : 0;
}

std::string decodeIdentityText(const std::uint8_t* body, std::size_t size) {
    std::u32string text;
    // A body of 200 bytes yields the 16 units at offsets 136 to 196; a partial trailing unit is
    // skipped.
    for (std::size_t offset = kIdentityTextOffset; offset + 4 <= std::min(size, kIdentityTextEnd); offset += 4) {
        const char32_t unit = readLe32(body + offset);
        if (unit == 0 || unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF))
            break;
        text += unit;
    }
    return NarrowText::toNarrow(text);
}

std::string hostNameFromReply(const std::string& reply) {
    // A reply with no zero byte keeps all 128 bytes.
    const std::string limited = reply.substr(0, 128);
    return limited.substr(0, limited.find('\0'));
}

std::vector<std::string> SplitText(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> tokens;
    std::size_t position = 0;
    while (true) {
        // Adjacent delimiters give an empty token: "a  b" splits to "a", "", "b"; empty text gives
        // one empty token.
        std::size_t found = text.find_first_of(delimiters, position);
        if (found == std::string::npos) {
            tokens.push_back(text.substr(position));
            return tokens;
        }
        tokens.push_back(text.substr(position, found - position));
        position = found + 1;
    }
}

std::optional<SocketLayer::Connection> OpenPanelLink(const std::string& address, SocketLayer::CancelTicket ticket) {
    SocketLayer::Connection connection(std::move(ticket));
    if (!connection.connectTo(SocketLayer::parseAddress(address), kPanelPort, kConnectWait))
        return std::nullopt;
    // Time-outs are set only after connecting, so the connect keeps its own wait.
    connection.setTimeouts(kPanelIoTimeout, kPanelIoTimeout);
    return connection;
}

} // namespace PanelProtocol
