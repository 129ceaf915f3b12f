#include "SimulatedPanel.h"

#include <KestrinDecrypt.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t kRequestSize = 1288;
constexpr std::size_t kHeaderSize = 12;
constexpr std::uint16_t kKindPictureFile = 3;
constexpr char kHostNameRequest[] = "GetHostName\r";
constexpr const char* kPictureKey = "yo_foe_pms_gfb";

std::string recode(const char* from, const char* to, const std::string& input) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string output(input.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    ::iconv(cd, &in, &inLeft, &out, &outLeft);
    ::iconv_close(cd);
    output.resize(output.size() - outLeft);
    return output;
}

void putLe32(std::string& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

std::string header(std::uint16_t kind, std::uint32_t bodyLength, std::uint32_t status) {
    std::string bytes(kHeaderSize, '\0');
    bytes[2] = static_cast<char>(kind & 0xff);
    bytes[3] = static_cast<char>(kind >> 8);
    putLe32(bytes, 4, bodyLength);
    putLe32(bytes, 8, status);
    return bytes;
}

bool sendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Receives exactly `size` bytes; false when the peer closed first.
bool receiveExactly(int fd, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::recv(fd, data + done, size - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::uint32_t le32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::string pictureName(const std::string& utf8) {
    std::string field = recode("UTF-8", "UTF-16LE", utf8);
    field.resize(64, '\0');
    return field;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    std::string content(static_cast<std::size_t>(std::filesystem::file_size(path, error)), '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    return content;
}

std::string encodeSvg(const std::filesystem::path& path) {
    char scratch[] = "/tmp/panel-sim-svg-XXXXXX";
    int fd = ::mkstemp(scratch);
    if (fd < 0)
        return readFile(path);
    ::close(fd);
    std::string encoded =
        DES_EncodeVector(path.c_str(), kPictureKey, scratch) == 1 ? readFile(scratch) : readFile(path);
    ::unlink(scratch);
    return encoded;
}

const std::vector<PanelPicture>& hostilePictures() {
    static const std::vector<PanelPicture> pictures = {
        {"../escaped.txt", "up one"}, {"..", "dots"},
        {"sub/inner.txt", "slash"},   {"back\\slash.txt", "backslash"},
        {"ctl\x01name", "control"},   {"plain.txt", "fine"},
    };
    return pictures;
}

} // namespace

PanelFault parsePanelFault(const std::string& name, bool* ok) {
    static const std::pair<const char*, PanelFault> names[] = {
        {"none", PanelFault::None},
        {"refuse", PanelFault::Refuse},
        {"silent", PanelFault::Silent},
        {"close", PanelFault::CloseAtOnce},
        {"slow", PanelFault::SlowReply},
        {"short-header", PanelFault::ShortHeader},
        {"short-body", PanelFault::ShortBody},
        {"huge-length", PanelFault::HugeBodyLength},
        {"hostile-names", PanelFault::HostileNames},
        {"endless", PanelFault::EndlessPictures},
        {"trickle-name", PanelFault::TrickleName},
        {"trickle", PanelFault::Trickle},
    };
    for (const auto& [text, fault] : names) {
        if (name == text) {
            if (ok)
                *ok = true;
            return fault;
        }
    }
    if (ok)
        *ok = false;
    return PanelFault::None;
}

SimulatedPanel::SimulatedPanel(PanelConfig config) : m_config(std::move(config)) {}

SimulatedPanel::~SimulatedPanel() {
    stop();
}

std::string SimulatedPanel::identityBody(const std::string& utf8Text) {
    std::string body(136, '\0');
    body += recode("UTF-8", "UTF-32LE", utf8Text);
    body.append(4, '\0');
    return body;
}

bool SimulatedPanel::start() {
    if (m_config.fault == PanelFault::Refuse)
        return true;
    m_pictures = loadPictures();
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_config.port);
    if (::inet_pton(AF_INET, m_config.address.c_str(), &address.sin_addr) != 1 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, SOMAXCONN) != 0 || ::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void SimulatedPanel::stop() {
    if (m_listener < 0)
        return;
    m_stopping = true;
    char wake = 1;
    [[maybe_unused]] ssize_t ignored = ::write(m_wakePipe[1], &wake, 1);
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    {
        std::lock_guard lock(m_mutex);
        for (int fd : m_openSockets)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
    ::close(m_listener);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    m_listener = -1;
}

std::vector<LoggedRequest> SimulatedPanel::requests() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

void SimulatedPanel::log(LoggedRequest request) {
    std::lock_guard lock(m_mutex);
    m_log.push_back(std::move(request));
}

void SimulatedPanel::acceptLoop() {
    while (!m_stopping) {
        pollfd watched[2] = {{m_listener, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 && errno != EINTR)
            return;
        if (watched[1].revents)
            return;
        if (!(watched[0].revents & POLLIN))
            continue;
        int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        std::lock_guard lock(m_mutex);
        m_openSockets.push_back(fd);
        m_workers.emplace_back([this, fd] {
            serve(fd);
            std::lock_guard innerLock(m_mutex);
            std::erase(m_openSockets, fd);
            ::close(fd);
        });
    }
}

std::vector<PanelPicture> SimulatedPanel::loadPictures() const {
    std::vector<PanelPicture> pictures;
    if (m_config.fault == PanelFault::HostileNames)
        pictures = hostilePictures();
    if (!m_config.picturesFolder.empty()) {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_config.picturesFolder, error))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            bool svg = file.extension() == ".svg";
            pictures.push_back({file.filename().string(), svg ? encodeSvg(file) : readFile(file)});
        }
    }
    pictures.insert(pictures.end(), m_config.pictures.begin(), m_config.pictures.end());
    return pictures;
}

void SimulatedPanel::trickle(int fd, const std::string& bytes) {
    for (char byte : bytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_config.replyDelayMs));
        if (m_stopping || !sendAll(fd, std::string(1, byte)))
            return;
    }
}

void SimulatedPanel::serve(int fd) {
    const PanelFault fault = m_config.fault;
    if (fault == PanelFault::CloseAtOnce)
        return;
    const std::vector<PanelPicture>& pictures = m_pictures;
    auto send = [this, fd, fault](const std::string& bytes) {
        if (fault != PanelFault::Trickle)
            return sendAll(fd, bytes);
        trickle(fd, bytes);
        return !m_stopping.load();
    };
    auto pause = [this, fault] {
        if (fault == PanelFault::SlowReply)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_config.replyDelayMs));
    };
    while (!m_stopping) {
        std::vector<std::uint8_t> raw(kRequestSize);
        if (!receiveExactly(fd, raw.data(), 12))
            return;
        LoggedRequest request;
        if (std::memcmp(raw.data(), kHostNameRequest, 12) == 0) {
            raw.resize(12);
            request.raw = raw;
            request.hostNameRequest = true;
            log(request);
            if (fault == PanelFault::Silent)
                continue;
            if (fault == PanelFault::TrickleName) {
                trickle(fd, m_config.hostName);
                return;
            }
            pause();
            send(m_config.hostName);
            return;
        }
        bool complete = receiveExactly(fd, raw.data() + 12, kRequestSize - 12);
        request.cmdParam = le32(raw.data());
        request.command = le32(raw.data() + 4);
        request.raw = raw;
        log(request);
        if (!complete)
            return;
        if (fault == PanelFault::Silent)
            continue;
        pause();
        if (fault == PanelFault::ShortHeader) {
            send(header(0, 0, m_config.status).substr(0, 6));
            return;
        }
        switch (request.command) {
        case 18:
            send(header(0, 0, m_config.status));
            break;
        case 16: {
            std::string body = identityBody(m_config.identity);
            if (fault == PanelFault::ShortBody) {
                send(header(0, static_cast<std::uint32_t>(body.size() * 2), 0) + body);
                return;
            }
            std::uint32_t length =
                fault == PanelFault::HugeBodyLength ? 0xFFFFFFF0u : static_cast<std::uint32_t>(body.size());
            send(header(0, length, 0) + body);
            if (fault == PanelFault::HugeBodyLength)
                return;
            break;
        }
        case 15: {
            std::size_t index = request.cmdParam;
            if (fault == PanelFault::EndlessPictures) {
                std::string name = "endless" + std::to_string(index) + ".bin";
                send(header(kKindPictureFile, 4, 0) + pictureName(name) + "data");
                break;
            }
            if (index == 0 || index > pictures.size()) {
                send(header(0, 0, 0));
                break;
            }
            const PanelPicture& picture = pictures[index - 1];
            std::string record = header(kKindPictureFile, static_cast<std::uint32_t>(picture.content.size()), 0);
            record += pictureName(picture.name);
            if (fault == PanelFault::ShortBody) {
                send(record + picture.content.substr(0, picture.content.size() / 2));
                return;
            }
            if (!send(record) || !send(picture.content))
                return;
            break;
        }
        default:
            return;
        }
    }
}
