#pragma once

// The status probes in flight, one per address: a scrape that asks for a panel
// whose probe is already running joins it instead of opening another
// connection, so concurrent scrapes cost the panels one connection each.
// Every probe runs on a thread of its own and reports as soon as it ends, so a
// scrape can answer at its deadline with what has ended by then.

#include <OrvMonitorDLL.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ProbeBoard final {
public:
    using Clock = std::chrono::steady_clock;

    // What a scrape sees of one probe.
    struct Probe {
        std::string address;
        Clock::time_point started;
        bool finished = false;
        PanelProbe result;
        std::vector<std::function<void()>> listeners;
        // Started under a limit, and counted against it while in flight.
        bool limited = false;
    };

    ProbeBoard() = default;
    ~ProbeBoard();
    ProbeBoard(const ProbeBoard&) = delete;
    ProbeBoard& operator=(const ProbeBoard&) = delete;

    // The probe of `address`, started now or already in flight; `onFinished`
    // runs once it has ended (at once, on this thread, when it already has).
    // With a `limit`, a probe is started only while fewer than `limit` probes
    // so started are in flight; nullptr otherwise.
    std::shared_ptr<const Probe> join(const std::string& address, std::function<void()> onFinished,
                                      std::optional<std::size_t> limit = std::nullopt);
    // A copy of the probe's state, taken under the board's lock.
    Probe snapshot(const Probe& probe);
    // Cancels the probes in flight and waits for their threads (milliseconds).
    void stop();

private:
    void runProbe(std::shared_ptr<Probe> probe);

    std::mutex m_mutex;
    std::condition_variable m_threadEnded;
    std::map<std::string, std::shared_ptr<Probe>> m_inFlight;
    int m_threads = 0;
    std::size_t m_limitedInFlight = 0;
};
