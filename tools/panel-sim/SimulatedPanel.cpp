/*
 * Plays one panel over TCP for exercising a client. start loads the pictures once, listens, and
 * runs an accept thread that gives each connection its own worker running serve. serve reads
 * 1288-byte requests or the 12-byte host-name question and logs each one under the mutex. It
 * answers status, identity and picture requests behind 12-byte headers, bending each answer to the
 * configured fault. stop sets the stopping flag, fires the wake-up and joins the accept thread. It
 * then shuts down the open sockets so blocked workers return, and joins those workers before
 * closing the listener.
 */
#include "SimulatedPanel.h"

#include <KestrinDecrypt.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Every request except the host-name question is exactly this long. serve reads the first 12 bytes
// alone so it can recognise that question.
constexpr std::size_t kRequestSize = 1288;
constexpr std::size_t kHeaderSize = 12;
constexpr std::uint16_t kKindPictureFile = 3;
constexpr char kHostNameRequest[] = "GetHostName\r";
constexpr const char* kPictureKey = "yo_foe_pms_gfb";

void putLe32(std::string& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// The header keeps bytes 0–1 at zero, the kind as 16-bit little-endian at byte 2, and the body
// length and status as 32-bit little-endian at bytes 4 and 8. For example, kind 3, length 4 and
// status 0 give 00 00 03 00 04 00 00 00 00 00 00 00.
std::string header(std::uint16_t kind, std::uint32_t bodyLength, std::uint32_t status) {
    std::string bytes(kHeaderSize, '\0');
    bytes[2] = static_cast<char>(kind & 0xff);
    bytes[3] = static_cast<char>(kind >> 8);
    putLe32(bytes, 4, bodyLength);
    putLe32(bytes, 8, status);
    return bytes;
}

using SimPlatform::Socket;

// Loops because a send may take only part of the data. A zero or negative result counts as a lost
// peer.
bool sendAll(Socket socket, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long n = SimPlatform::sendSome(socket, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Receives exactly `size` bytes; false when the peer closed first.
bool receiveExactly(Socket socket, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const long n = SimPlatform::receiveSome(socket, reinterpret_cast<char*>(data) + done, size - done);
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

// A name field is 64 bytes of UTF-16LE, so at most 32 units. Longer names are cut, and shorter
// ones are padded with zeros.
std::string pictureName(const std::string& utf8) {
    std::string field = SimPlatform::utf8ToUtf16Le(utf8);
    field.resize(64, '\0');
    return field;
}

// Sizes the buffer from file_size, then keeps only as many bytes as the read actually delivered.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    std::string content(static_cast<std::size_t>(std::filesystem::file_size(path, error)), '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    return content;
}

// Runs DES_EncodeVector from a source file into a scratch file with the picture key and returns
// the scratch file's bytes. If no scratch file can be made, or the encoder does not return 1, the
// original bytes are sent unencoded. The scratch file is removed in every case, and removal errors
// are ignored.
std::string encodeSvg(const std::filesystem::path& path) {
    const std::filesystem::path scratch = SimPlatform::newScratchFile();
    if (scratch.empty())
        return readFile(path);
    const std::string source = SimPlatform::narrowPath(path), target = SimPlatform::narrowPath(scratch);
    std::string encoded =
        DES_EncodeVector(source.c_str(), kPictureKey, target.c_str()) == 1 ? readFile(scratch) : readFile(path);
    std::error_code error;
    std::filesystem::remove(scratch, error);
    return encoded;
}

// Names aimed at leaving or breaking a target folder: a parent reference, a bare "..", forward and
// back slashes, and a control character. One ordinary name is included for comparison.
const std::vector<PanelPicture>& hostilePictures() {
    static const std::vector<PanelPicture> pictures = {
        {"../escaped.txt", "up one"}, {"..", "dots"},
        {"sub/inner.txt", "slash"},   {"back\\slash.txt", "backslash"},
        {"ctl\x01name", "control"},   {"plain.txt", "fine"},
    };
    return pictures;
}

} // namespace

// Looks each --fault word up in turn. An unknown word returns None with *ok false, so a caller
// that passes no ok pointer cannot tell it from "none".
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
        {"slow-content", PanelFault::SlowContent},
        {"stall-after", PanelFault::StallAfter},
        {"never-reads", PanelFault::NeverReads},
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

// For example, "AB" gives 136 zero bytes, 8 bytes of UTF-32LE and then 4 zero bytes, 148 bytes in
// all.
std::string SimulatedPanel::identityBody(const std::string& utf8Text) {
    std::string body(136, '\0');
    body += SimPlatform::utf8ToUtf32Le(utf8Text);
    body.append(4, '\0');
    return body;
}

// Refuse reports success without listening, so connections to this address are refused. stop then
// does nothing, because m_listener stays kNoSocket.
bool SimulatedPanel::start() {
    if (m_config.fault == PanelFault::Refuse)
        return true;
    // Pictures are loaded before the accept thread exists, so workers read m_pictures without
    // taking the mutex.
    m_pictures = loadPictures();
    // The smallest receive buffer makes a never-reading panel's client back up soon.
    m_listener = SimPlatform::listenOn(m_config.address, m_config.port, m_config.fault == PanelFault::NeverReads);
    if (m_listener == SimPlatform::kNoSocket)
        return false;
    // On failure the listener is closed again, so start leaves nothing open.
    if (!SimPlatform::makeWakeUp(m_wakeUp)) {
        SimPlatform::closeSocket(m_listener);
        m_listener = SimPlatform::kNoSocket;
        return false;
    }
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

// Returns at once when nothing is listening, so the destructor can call stop after a failed or
// refused start, or after an earlier stop.
void SimulatedPanel::stop() {
    if (m_listener == SimPlatform::kNoSocket)
        return;
    // The flag is set before the wake-up fires so the accept loop sees it. The accept thread is
    // joined before the sockets are walked, so no socket or worker is added while they are shut
    // down.
    m_stopping = true;
    SimPlatform::fire(m_wakeUp);
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    {
        std::lock_guard lock(m_mutex);
        // Shutting down, rather than closing, wakes workers blocked in recv or send. Each worker
        // still closes its own socket.
        for (Socket socket : m_openSockets)
            SimPlatform::shutdownBoth(socket);
    }
    // Joined outside the lock, because each worker takes the lock to remove its socket as it
    // finishes.
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
    SimPlatform::closeSocket(m_listener);
    SimPlatform::closeWakeUp(m_wakeUp);
    m_listener = SimPlatform::kNoSocket;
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
    // The socket and its worker are recorded under one lock, so stop sees both or neither.
    while (!m_stopping && SimPlatform::waitForConnection(m_listener, m_wakeUp)) {
        const Socket socket = SimPlatform::acceptFrom(m_listener);
        if (socket == SimPlatform::kNoSocket)
            continue;
        ++m_connections;
        std::lock_guard lock(m_mutex);
        m_openSockets.push_back(socket);
        // The worker removes its socket from the list and closes it while holding the lock, so
        // stop never shuts down a socket that is already closed.
        m_workers.emplace_back([this, socket] {
            serve(socket);
            std::lock_guard innerLock(m_mutex);
            std::erase(m_openSockets, socket);
            SimPlatform::closeSocket(socket);
        });
    }
}

// Builds the list in this order: hostile names when that fault is set, then the folder's regular
// files sorted by path, then the configured pictures. A picture request's index counts from 1 into
// this list. A missing folder only sets error, so it adds no files.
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

// Sends piece bytes at a time, sleeping replyDelayMs between pieces but not before the first. A
// stop aborts the sending and makes the result false. For example, 5 bytes in pieces of 2 go out
// as 2, 2 and 1, with two pauses.
bool SimulatedPanel::sendPaced(Socket fd, const std::string& bytes, std::size_t piece) {
    for (std::size_t done = 0; done < bytes.size() && !m_stopping; done += piece) {
        if (done > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_config.replyDelayMs));
        if (!sendAll(fd, bytes.substr(done, piece)))
            return false;
    }
    return !m_stopping;
}

// Trickle paces every reply one byte at a time. SlowContent paces only the calls marked as
// content, and uses a piece of at least one byte even when trickleBytes is 0.
bool SimulatedPanel::reply(Socket fd, const std::string& bytes, bool content) {
    if (m_config.fault == PanelFault::Trickle)
        return sendPaced(fd, bytes, 1);
    if (m_config.fault == PanelFault::SlowContent && content)
        return sendPaced(fd, bytes, std::max<std::size_t>(1, m_config.trickleBytes));
    return sendAll(fd, bytes);
}

// Sends four-byte records named unread1.bin, unread2.bin and so on without reading anything. Once
// the client stops draining them, send blocks until the peer goes or stop shuts the socket down.
void SimulatedPanel::streamWithoutReading(Socket fd) {
    for (std::uint32_t index = 1; !m_stopping; ++index) {
        std::string name = "unread" + std::to_string(index) + ".bin";
        if (!sendAll(fd, header(kKindPictureFile, 4, 0) + pictureName(name) + "data"))
            return;
    }
}

void SimulatedPanel::serve(Socket fd) {
    const PanelFault fault = m_config.fault;
    if (fault == PanelFault::CloseAtOnce)
        return;
    if (fault == PanelFault::NeverReads)
        return streamWithoutReading(fd);
    // Taken by reference rather than copied, since m_pictures does not change after start.
    const std::vector<PanelPicture>& pictures = m_pictures;
    auto pause = [this, fault] {
        if (fault == PanelFault::SlowReply)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_config.replyDelayMs));
    };
    while (!m_stopping) {
        std::vector<std::uint8_t> raw(kRequestSize);
        // Reads only 12 bytes at first: the host-name question is exactly 12 bytes long and would
        // stall a wait for 1288.
        if (!receiveExactly(fd, raw.data(), 12))
            return;
        LoggedRequest request;
        if (std::memcmp(raw.data(), kHostNameRequest, 12) == 0) {
            raw.resize(12);
            request.raw = raw;
            request.hostNameRequest = true;
            log(request);
            // Silent keeps reading without answering. Otherwise the bare name goes out with no
            // header, and the connection ends.
            if (fault == PanelFault::Silent)
                continue;
            if (fault == PanelFault::TrickleName) {
                sendPaced(fd, m_config.hostName, 1);
                return;
            }
            pause();
            reply(fd, m_config.hostName);
            return;
        }
        // A truncated request is still logged, with the bytes that arrived and zeros after them,
        // before the connection ends.
        bool complete = receiveExactly(fd, raw.data() + 12, kRequestSize - 12);
        // The parameter and the command come first, as 32-bit little-endian words. For example, 02
        // 00 00 00 0F 00 00 00 is a picture request (15) for index 2.
        request.cmdParam = le32(raw.data());
        request.command = le32(raw.data() + 4);
        request.raw = raw;
        log(request);
        if (!complete)
            return;
        if (fault == PanelFault::Silent)
            continue;
        pause();
        // Sends six of the twelve header bytes, then closes.
        if (fault == PanelFault::ShortHeader) {
            sendAll(fd, header(0, 0, m_config.status).substr(0, 6));
            return;
        }
        // Command 18 gets a bare header with the configured status, 16 gets the identity body, and
        // 15 gets a picture by its 1-based index. Any other command ends the connection.
        switch (request.command) {
        case 18:
            reply(fd, header(0, 0, m_config.status));
            break;
        case 16: {
            std::string body = identityBody(m_config.identity);
            if (fault == PanelFault::ShortBody) {
                // The header claims twice as much body as is sent.
                sendAll(fd, header(0, static_cast<std::uint32_t>(body.size() * 2), 0) + body);
                return;
            }
            // 0xFFFFFFF0 promises far more than the identity body that follows, and the connection
            // ends straight after it.
            std::uint32_t length =
                fault == PanelFault::HugeBodyLength ? 0xFFFFFFF0u : static_cast<std::uint32_t>(body.size());
            reply(fd, header(0, length, 0) + body);
            if (fault == PanelFault::HugeBodyLength)
                return;
            break;
        }
        case 15: {
            // StallAfter ignores later requests but keeps the connection open. With stallAfter 2,
            // indexes 1 and 2 are served and index 3 gets nothing.
            std::size_t index = request.cmdParam;
            if (fault == PanelFault::EndlessPictures) {
                std::string name = "endless" + std::to_string(index) + ".bin";
                sendAll(fd, header(kKindPictureFile, 4, 0) + pictureName(name) + "data");
                break;
            }
            if (fault == PanelFault::StallAfter && index > m_config.stallAfter)
                continue;
            // Index 0 or an index past the list gets a header with no body, which is how the list
            // ends.
            if (index == 0 || index > pictures.size()) {
                reply(fd, header(0, 0, 0));
                break;
            }
            const PanelPicture& picture = pictures[index - 1];
            std::string record = header(kKindPictureFile, static_cast<std::uint32_t>(picture.content.size()), 0);
            record += pictureName(picture.name);
            if (fault == PanelFault::ShortBody) {
                // The header promises the whole content, but only the first half follows before
                // the connection closes.
                sendAll(fd, record + picture.content.substr(0, picture.content.size() / 2));
                return;
            }
            // The header with the name and the content go out as separate replies, so SlowContent
            // paces only the content.
            if (!reply(fd, record) || !reply(fd, picture.content, true))
                return;
            break;
        }
        default:
            return;
        }
    }
}
