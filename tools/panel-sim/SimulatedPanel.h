#pragma once

// A panel on port 9001 of one address, as far as OrvMonitor talks to it:
// status, identity, pictures and the host-name question of the search, with
// the faults a real network can show.

#include "SimPlatform.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

enum class PanelFault {
    None,
    Refuse,          // nothing listens
    Silent,          // accepts, never answers
    CloseAtOnce,     // accepts and closes
    SlowReply,       // waits `replyDelayMs` before each answer
    ShortHeader,     // half a reply header, then closes
    ShortBody,       // a header promising more body than follows, then closes
    HugeBodyLength,  // BodyLength far beyond the data
    HostileNames,    // picture names that try to leave the folder
    EndlessPictures, // a picture for every request, never the end
    TrickleName,     // only the host name, one byte every `replyDelayMs`
    Trickle,         // every reply one byte at a time, `replyDelayMs` apart
    SlowContent,     // picture content in pieces of `trickleBytes`, `replyDelayMs` apart
    StallAfter,      // serves `stallAfter` pictures, then keeps the connection and answers nothing
    NeverReads,      // reads no request; streams picture records until its sends block
};

PanelFault parsePanelFault(const std::string& name, bool* ok = nullptr);

struct PanelPicture {
    std::string name; // UTF-8
    std::string content;
};

struct PanelConfig {
    std::string address = "127.0.0.1";
    std::uint16_t port = 9001;
    std::uint32_t status = 1;
    std::string identity;               // UTF-8; sent as UTF-32LE from body byte 136
    std::string hostName;               // the answer to "GetHostName\r"
    std::string picturesFolder;         // files sent in name order; .svg ones encoded
    std::vector<PanelPicture> pictures; // sent after those of the folder
    PanelFault fault = PanelFault::None;
    int replyDelayMs = 0;
    std::size_t trickleBytes = 1; // SlowContent
    std::uint32_t stallAfter = 2; // StallAfter
};

struct LoggedRequest {
    std::vector<std::uint8_t> raw; // the bytes as received
    bool hostNameRequest = false;
    std::uint32_t cmdParam = 0;
    std::uint32_t command = 0;
};

class SimulatedPanel final {
public:
    explicit SimulatedPanel(PanelConfig config);
    ~SimulatedPanel();
    SimulatedPanel(const SimulatedPanel&) = delete;
    SimulatedPanel& operator=(const SimulatedPanel&) = delete;

    // Listens (unless the panel refuses); false when the address cannot be bound.
    bool start();
    void stop();

    std::vector<LoggedRequest> requests() const;
    int connections() const { return m_connections.load(); }
    const PanelConfig& config() const { return m_config; }

    // Identity body: 136 bytes, then the text as UTF-32LE and a zero unit.
    static std::string identityBody(const std::string& utf8Text);

private:
    void acceptLoop();
    void serve(SimPlatform::Socket fd);
    // Sends a reply as the fault mode wants it paced; false when the peer went.
    bool reply(SimPlatform::Socket fd, const std::string& bytes, bool content = false);
    bool sendPaced(SimPlatform::Socket fd, const std::string& bytes, std::size_t piece);
    void streamWithoutReading(SimPlatform::Socket fd);
    void log(LoggedRequest request);
    std::vector<PanelPicture> loadPictures() const;

    PanelConfig m_config;
    SimPlatform::Socket m_listener = SimPlatform::kNoSocket;
    SimPlatform::WakeUp m_wakeUp;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_workers;
    std::vector<SimPlatform::Socket> m_openSockets;
    std::vector<LoggedRequest> m_log;
    std::vector<PanelPicture> m_pictures; // loaded once, at start
};
