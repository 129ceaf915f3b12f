// Picture download into <temporary directory>/<folder>/img.
//
// The folder's existence marks a complete download, so the transfer goes to a
// staging folder beside it that is renamed into place only when the panel
// ended the transfer normally; a broken transfer leaves nothing behind.

#include "NarrowText.h"
#include "OrvMonitorDLL.h"
#include "PanelProtocol.h"

#include <KestrinDecrypt.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

using namespace PanelProtocol;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kNameSize = 64;
constexpr std::size_t kChunkSize = 524288;
// A panel that never says "no more pictures" must not fill the disk.
constexpr std::uint32_t kMaxPictureFiles = 10000;
constexpr std::uint64_t kMaxDownloadBytes = 1ull << 30;
constexpr const char* kPictureKey = "yo_foe_pms_gfb";
constexpr const char* kScratchName = "_temp.svg";

enum class Transfer { Finished, BrokenOff };

fs::path temporaryDirectory() {
    std::error_code error;
    fs::path directory = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : directory;
}

bool isPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find("..") != std::string::npos)
        return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

// The file name of a picture record: UTF-16LE up to a zero unit within the
// 64 bytes. Empty when it is not a plain name we may write.
std::string pictureFileName(const std::uint8_t* field) {
    std::string utf16le;
    bool terminated = false;
    for (std::size_t i = 0; i + 1 < kNameSize; i += 2) {
        if (field[i] == 0 && field[i + 1] == 0) {
            terminated = true;
            break;
        }
        utf16le.append(reinterpret_cast<const char*>(field + i), 2);
    }
    if (!terminated)
        return {};
    std::string name;
    NarrowText::convert("UTF-16LE", NarrowText::localeCodeset().c_str(), utf16le, name, false);
    return isPlainName(name) ? name : std::string();
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

class PictureTransfer {
public:
    PictureTransfer(SocketLayer::Connection& link, fs::path imageFolder)
        : m_link(link), m_imageFolder(std::move(imageFolder)), m_chunk(kChunkSize) {}

    Transfer run() {
        for (std::uint32_t index = 1; index <= kMaxPictureFiles; ++index) {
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
            if (m_totalBytes >= kMaxDownloadBytes)
                return Transfer::Finished;
        }
        return Transfer::Finished;
    }

private:
    bool receiveFile(std::uint32_t length) {
        std::uint8_t nameField[kNameSize] = {};
        if (m_link.receiveExactly(nameField, sizeof nameField) < sizeof nameField)
            return false;
        std::string name = pictureFileName(nameField);
        int fd = -1;
        if (!name.empty())
            fd = ::open((m_imageFolder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool complete = receiveContent(fd, length);
        if (fd >= 0 && ::close(fd) != 0)
            complete = false;
        return complete;
    }

    // Takes the content off the connection; writes it when fd is open.
    bool receiveContent(int fd, std::uint32_t length) {
        std::uint64_t done = 0;
        while (done < length) {
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, m_chunk.size()));
            long n = m_link.receiveSome(m_chunk.data(), want);
            if (n <= 0)
                return false;
            if (fd >= 0 && !writeAll(fd, m_chunk.data(), static_cast<std::size_t>(n)))
                return false;
            done += static_cast<std::uint64_t>(n);
            m_totalBytes += static_cast<std::uint64_t>(n);
            if (m_totalBytes > kMaxDownloadBytes)
                return false;
        }
        return true;
    }

    SocketLayer::Connection& m_link;
    fs::path m_imageFolder;
    std::vector<std::uint8_t> m_chunk;
    std::uint64_t m_totalBytes = 0;
};

// Decodes one received .svg picture in place through the scratch file; a
// picture whose decoding fails stays as it arrived.
void decodeSvgFile(const fs::path& file, const fs::path& scratch) {
    std::error_code error;
    fs::remove(scratch, error);
    if (DES_EncryptVector(file.c_str(), kPictureKey, scratch.c_str()) != 1 || !fs::exists(scratch, error))
        return;
    fs::copy_file(scratch, file, fs::copy_options::overwrite_existing, error);
}

// `finalFolder` is where the pictures will live: the .svg test looks at the
// path they will have there.
void decodeSvgFiles(const fs::path& imageFolder, const fs::path& finalImageFolder) {
    const fs::path scratch = temporaryDirectory() / kScratchName;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(imageFolder, error)) {
        if (!entry.is_regular_file(error))
            continue;
        fs::path finalPath = finalImageFolder / entry.path().filename();
        if (finalPath.string().find(".svg") != std::string::npos)
            decodeSvgFile(entry.path(), scratch);
    }
    if (fs::is_empty(imageFolder, error))
        fs::remove(imageFolder, error);
}

} // namespace

int SavePicToFolder(std::string* address, std::string* folder) {
    if (!address || !folder)
        return 0;
    const std::string name = NarrowText::toUtf8(*folder);
    if (!isPlainName(name))
        return 0;
    const fs::path temporary = temporaryDirectory();
    const fs::path target = temporary / name;
    std::error_code error;
    if (fs::is_directory(target, error))
        return 1;
    if (fs::exists(target, error))
        return 0;

    std::string stagingTemplate = (temporary / ("." + name + ".partial-XXXXXX")).string();
    if (!::mkdtemp(stagingTemplate.data()))
        return 0;
    const fs::path staging = stagingTemplate;
    const fs::path imageFolder = staging / "img";
    bool finished = false;
    if (fs::create_directory(imageFolder, error)) {
        if (std::optional<SocketLayer::Connection> link = OpenPanelLink(*address)) {
            finished = PictureTransfer(*link, imageFolder).run() == Transfer::Finished;
            if (finished)
                decodeSvgFiles(imageFolder, target / "img");
        }
    }
    if (finished) {
        fs::rename(staging, target, error);
        if (error && !fs::is_directory(target))
            finished = false;
    }
    fs::remove_all(staging, error);
    return finished ? 1 : 0;
}
