#pragma once

// The panel command protocol on TCP port 9001: the 1288-byte request, the
// 12-byte reply header and the identity text, all little-endian and built
// byte by byte.

#include "SocketLayer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace PanelProtocol {

constexpr std::uint16_t kPanelPort = 9001;
constexpr std::size_t kRequestSize = 1288;
constexpr std::size_t kClientNameOffset = 8;
constexpr std::size_t kClientNameSize = 128;
constexpr std::size_t kHeaderSize = 12;

constexpr std::uint32_t kCmdPicture = 15;
constexpr std::uint32_t kCmdIdentity = 16;
constexpr std::uint32_t kCmdStatus = 18;
constexpr std::uint16_t kKindPictureFile = 3;

// How long a connection may take, and how long a connected panel may keep a
// send or a receive waiting before the operation gives up on it.
constexpr SocketLayer::Milliseconds kConnectWait{1000};
constexpr SocketLayer::Milliseconds kPanelIoTimeout{3000};

// Identity body: the text starts at byte 136 and is at most 80 UTF-32 units.
constexpr std::size_t kIdentityBodyBuffer = 136 + 2097152;
constexpr std::size_t kIdentityTextOffset = 136;
constexpr std::size_t kIdentityTextUnits = 80;
constexpr std::size_t kIdentityTextEnd = kIdentityTextOffset + 4 * kIdentityTextUnits;

using Request = std::array<std::uint8_t, kRequestSize>;

struct ReplyHeader {
    std::uint16_t tag = 0;
    std::uint16_t kind = 0;
    std::uint32_t bodyLength = 0;
    std::uint32_t status = 0;
};

// The client name "VODI" as UTF-32LE in a zero-filled 128-byte field.
void EncodeClientName(Request& request);
Request buildRequest(std::uint32_t command, std::uint32_t cmdParam);
ReplyHeader parseHeader(const std::uint8_t* bytes);

std::uint32_t readLe32(const std::uint8_t* bytes);
void writeLe32(std::uint8_t* bytes, std::uint32_t value);

// CmdParam of the status request: the last digit of the local address, or 1.
std::uint32_t statusParam();

// The identity text of a body (zero-filled beyond what arrived), as narrow text: up to 80 units, ending at a zero unit or at the
// first unit that is not a character.
std::string decodeIdentityText(const std::uint8_t* body, std::size_t size);

// The host name in a reply to "GetHostName\r": at most 128 bytes, ending at
// the first zero byte.
std::string hostNameFromReply(const std::string& reply);

// Splits at every delimiter character; n delimiters give n + 1 tokens.
std::vector<std::string> SplitText(const std::string& text, const std::string& delimiters);

// Connects to the panel's port with the usual wait and I/O time-outs; every
// wait of the link also ends when `ticket` is cancelled.
std::optional<SocketLayer::Connection> OpenPanelLink(const std::string& address, SocketLayer::CancelTicket ticket);

} // namespace PanelProtocol
