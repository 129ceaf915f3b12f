#pragma once

// The picture exchange with a panel: one CmdPicture request per file, each
// answered by a header and, while the panel has pictures, a 64-byte name and
// the content. Written over any link that can send and receive, so that it
// can be driven from a buffer as well as from a socket.

#include "FileLayer.h"
#include "PanelProtocol.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace PictureExchange {

constexpr std::size_t kNameSize = 64;
constexpr std::size_t kChunkSize = 524288;
// A panel that never says "no more pictures" must not fill the disk; reaching
// either bound breaks the transfer off.
constexpr std::uint32_t kMaxPictureFiles = 10000;
constexpr std::uint64_t kMaxDownloadBytes = 1ull << 30;

enum class Transfer { Finished, BrokenOff };

// A name we may create inside a folder: no separators, no "..", no control
// characters, not empty.
bool isPlainName(const std::string& name);

// The file name of a picture record: UTF-16LE up to a zero unit within the
// 64 bytes, as narrow text. Empty when it is not a plain name.
std::string pictureFileName(const std::uint8_t* field);


} // namespace PictureExchange

// Link: sendAll, receiveSome, receiveExactly and setDeadline, as
// SocketLayer::Connection has them.
template <typename Link> class PictureTransfer {
public:
    PictureTransfer(Link& link, std::filesystem::path imageFolder)
        : m_link(link), m_imageFolder(std::move(imageFolder)), m_chunk(PictureExchange::kChunkSize) {}

    // Finished only when the panel said it has no more pictures. A time-out,
    // a reset, a close or a bound reached is BrokenOff: the pictures so far
    // are not a complete set.
    PictureExchange::Transfer run() {
        using namespace PanelProtocol;
        using PictureExchange::Transfer;
        for (std::uint32_t index = 1; index <= PictureExchange::kMaxPictureFiles; ++index) {
            m_link.setDeadline(SocketLayer::Clock::now() + kPictureHeaderBound);
            Request request = buildRequest(kCmdPicture, index);
            if (!m_link.sendAll(request.data(), request.size()))
                return Transfer::BrokenOff;
            std::uint8_t headerBytes[kHeaderSize] = {};
            if (m_link.receiveExactly(headerBytes, sizeof headerBytes) < sizeof headerBytes)
                return Transfer::BrokenOff;
            ReplyHeader header = parseHeader(headerBytes);
            if (header.kind != kKindPictureFile)
                return Transfer::Finished;
            if (!receiveFile(header.bodyLength))
                return Transfer::BrokenOff;
        }
        return Transfer::BrokenOff;
    }

private:
    bool receiveFile(std::uint32_t length) {
        std::uint8_t nameField[PictureExchange::kNameSize] = {};
        if (m_link.receiveExactly(nameField, sizeof nameField) < sizeof nameField)
            return false;
        std::string name = PictureExchange::pictureFileName(nameField);
        FileLayer::File file = FileLayer::kNoFile;
        if (!name.empty())
            file = FileLayer::createFile(m_imageFolder / FileLayer::pathFromNarrow(name));
        bool complete = receiveContent(file, length);
        if (file != FileLayer::kNoFile && !FileLayer::closeFile(file))
            complete = false;
        return complete;
    }

    // Takes the content off the link; writes it when the file is open. Each window
    // of kRateWindow must bring kRateWindowBytes (or the rest of the file).
    bool receiveContent(FileLayer::File file, std::uint32_t length) {
        using PanelProtocol::kRateWindow;
        std::uint64_t done = 0;
        std::size_t windowBytes = 0;
        m_link.setDeadline(SocketLayer::Clock::now() + kRateWindow);
        while (done < length) {
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, m_chunk.size()));
            long n = m_link.receiveSome(m_chunk.data(), want);
            if (n <= 0)
                return false;
            if (file != FileLayer::kNoFile && !FileLayer::writeAll(file, m_chunk.data(), static_cast<std::size_t>(n)))
                return false;
            done += static_cast<std::uint64_t>(n);
            m_totalBytes += static_cast<std::uint64_t>(n);
            if (m_totalBytes > PictureExchange::kMaxDownloadBytes)
                return false;
            windowBytes += static_cast<std::size_t>(n);
            if (windowBytes >= PanelProtocol::kRateWindowBytes) {
                windowBytes = 0;
                m_link.setDeadline(SocketLayer::Clock::now() + kRateWindow);
            }
        }
        return true;
    }

    Link& m_link;
    std::filesystem::path m_imageFolder;
    std::vector<std::uint8_t> m_chunk;
    std::uint64_t m_totalBytes = 0;
};
