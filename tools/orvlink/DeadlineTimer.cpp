/*
 * Runs timed callbacks on one thread started by the constructor. Entries sit in a multimap ordered
 * by deadline under m_mutex, and run() sleeps until the earliest is due, then calls it with the
 * lock released. m_running and m_callbackDone let cancel wait out a callback that has already been
 * taken from the map.
 */
#include "DeadlineTimer.h"

DeadlineTimer::DeadlineTimer() : m_thread([this] { run(); }) {}

DeadlineTimer::~DeadlineTimer() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_one();
    m_thread.join();
}

DeadlineTimer::Token DeadlineTimer::schedule(Clock::time_point when, std::function<void()> callback) {
    std::lock_guard lock(m_mutex);
    const Token token = m_nextToken++;
    const bool earliest = m_entries.empty() || when < m_entries.begin()->first;
    m_entries.emplace(when, Entry{token, std::move(callback)});
    if (earliest)
        m_changed.notify_one();
    return token;
}

void DeadlineTimer::cancel(Token token) {
    if (token == 0)
        return;
    std::unique_lock lock(m_mutex);
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        if (entry->second.token == token) {
            m_entries.erase(entry);
            return;
        }
    }
    // A token that is not found has already been taken from the map and may be running. Waiting
    // here from the timer's own thread would block on itself, so only other threads wait.
    if (std::this_thread::get_id() != m_thread.get_id())
        m_callbackDone.wait(lock, [&] { return m_running != token; });
}

void DeadlineTimer::run() {
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_entries.empty()) {
            m_changed.wait(lock);
            continue;
        }
        const auto due = m_entries.begin()->first;
        if (Clock::now() < due) {
            m_changed.wait_until(lock, due);
            continue;
        }
        Entry entry = std::move(m_entries.begin()->second);
        m_entries.erase(m_entries.begin());
        m_running = entry.token;
        lock.unlock();
        entry.callback();
        // Dropped before relocking, so whatever the callback captured is destroyed outside the
        // mutex.
        entry.callback = nullptr;
        lock.lock();
        m_running = 0;
        m_callbackDone.notify_all();
    }
}
