/*
 * Runs posted jobs one at a time in post order on the hand-over's pool, taking a pool thread only
 * while jobs wait.
 */
#include "SerialLane.h"

#include "WindowHandover.h"

void SerialLane::post(std::function<void()> job) {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(job));
    // A drain already running will reach this job; only a post that finds the lane idle starts
    // one, so at most one drain runs.
    if (m_draining)
        return;
    m_draining = true;
    // The drain holds the lane through shared_from_this, so the lane must be owned by a shared_ptr
    // and lives until its drain ends.
    m_handover.start([lane = shared_from_this()] {
        lane->drain();
        return std::function<void()>();
    });
}

void SerialLane::drain() {
    std::unique_lock lock(m_mutex);
    while (!m_queue.empty()) {
        std::function<void()> next = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        next();
        // Its captures end before the next job starts, off the lock.
        next = nullptr;
        lock.lock();
    }
    // Cleared under the lock right after the queue was seen empty, so a job posted now starts a
    // new drain instead of being stranded.
    m_draining = false;
    m_done.notify_all();
}

void SerialLane::waitUntilDone() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return !m_draining; });
}
