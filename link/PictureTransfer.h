#pragma once

// The picture exchange with a panel: one CmdPicture request per file, each
// answered by a header and, while the panel has pictures, a 64-byte name and
// the content. Written over any link that can send and receive, so that it
// can be driven from a buffer as well as from a socket.

#include "PanelProtocol.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace PictureExchange {

constexpr std::size_t kNameSize = 64;
constexpr std::size_t kChunkSize = 524288;
// A panel that never says "no more pictures" must not fill the disk.
constexpr std::uint32_t kMaxPictureFiles = 10000;
constexpr std::uint64_t kMaxDownloadBytes = 1ull << 30;

enum class Transfer { Finished, BrokenOff };

// A name we may create inside a folder: no separators, no "..", no control
// characters, not empty.
bool isPlainName(const std::string& name);

// The file name of a picture record: UTF-16LE up to a zero unit within the
// 64 bytes, as narrow text. Empty when it is not a plain name.
std::string pictureFileName(const std::uint8_t* field);

bool writeAll(int fd, const std::uint8_t* data, std::size_t size);

} // namespace PictureExchange

template <typename Link> class PictureTransfer {
public:
    PictureTransfer(Link& link, std::filesystem::path imageFolder)
        : m_link(link), m_imageFolder(std::move(imageFolder)), m_chunk(PictureExchange::kChunkSize) {}

    // Finished when the panel said it has no more pictures (or closed between
    // two of them), BrokenOff when it stopped in the middle of one.
    PictureExchange::Transfer run() {
        using namespace PanelProtocol;
        using PictureExchange::Transfer;
        for (std::uint32_t index = 1; index <= PictureExchange::kMaxPictureFiles; ++index) {
            Request request = buildRequest(kCmdPicture, index);
            m_link.sendAll(request.data(), request.size());
            std::uint8_t headerBytes[kHeaderSize] = {};
            std::size_t got = m_link.receiveExactly(headerBytes, sizeof headerBytes);
            if (got == 0)
                return Transfer::Finished;
            if (got < sizeof headerBytes)
                return Transfer::BrokenOff;
            ReplyHeader header = parseHeader(headerBytes);
            if (header.kind != kKindPictureFile)
                return Transfer::Finished;
            if (!receiveFile(header.bodyLength))
                return Transfer::BrokenOff;
            if (m_totalBytes >= PictureExchange::kMaxDownloadBytes)
                return Transfer::Finished;
        }
        return Transfer::Finished;
    }

private:
    bool receiveFile(std::uint32_t length) {
        std::uint8_t nameField[PictureExchange::kNameSize] = {};
        if (m_link.receiveExactly(nameField, sizeof nameField) < sizeof nameField)
            return false;
        std::string name = PictureExchange::pictureFileName(nameField);
        int fd = -1;
        if (!name.empty())
            fd = ::open((m_imageFolder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool complete = receiveContent(fd, length);
        if (fd >= 0 && ::close(fd) != 0)
            complete = false;
        return complete;
    }

    // Takes the content off the link; writes it when fd is open.
    bool receiveContent(int fd, std::uint32_t length) {
        std::uint64_t done = 0;
        while (done < length) {
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, m_chunk.size()));
            long n = m_link.receiveSome(m_chunk.data(), want);
            if (n <= 0)
                return false;
            if (fd >= 0 && !PictureExchange::writeAll(fd, m_chunk.data(), static_cast<std::size_t>(n)))
                return false;
            done += static_cast<std::uint64_t>(n);
            m_totalBytes += static_cast<std::uint64_t>(n);
            if (m_totalBytes > PictureExchange::kMaxDownloadBytes)
                return false;
        }
        return true;
    }

    Link& m_link;
    std::filesystem::path m_imageFolder;
    std::vector<std::uint8_t> m_chunk;
    std::uint64_t m_totalBytes = 0;
};
