#pragma once

// One thread that runs short callbacks at their deadlines, and sleeps without
// waking while nothing is due: the exporter's header deadlines and scrape
// deadlines.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class DeadlineTimer final {
public:
    using Clock = std::chrono::steady_clock;
    using Token = std::uint64_t;

    DeadlineTimer();
    ~DeadlineTimer();
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    // Runs `callback` on the timer's thread at `when`. Callbacks must be quick.
    Token schedule(Clock::time_point when, std::function<void()> callback);
    // After cancel() returns, the callback of `token` neither runs nor is running
    // (unless called from that callback itself). Unknown tokens are ignored.
    void cancel(Token token);

private:
    struct Entry {
        Token token;
        std::function<void()> callback;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_callbackDone;
    std::multimap<Clock::time_point, Entry> m_entries;
    Token m_nextToken = 1;
    Token m_running = 0;
    bool m_quit = false;
    std::thread m_thread;
};
