#include "SerialWorker.h"

// The thread starts here; m_thread is declared last, so the mutex, queue and flags exist before
// run reads them.
SerialWorker::SerialWorker() : m_thread([this] { run(); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_changed.notify_all();
    }
    m_thread.join();
}

void SerialWorker::post(std::function<void()> job) {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    m_changed.notify_all();
}

void SerialWorker::waitUntilIdle() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void SerialWorker::run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
        // With quit set the loop still takes jobs until none are left, which is how the destructor
        // finishes what was posted.
        if (m_jobs.empty())
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        job();
        // The job's captures are destroyed before m_busy clears, so waitUntilIdle returns only
        // after they are gone.
        job = nullptr;
        lock.lock();
        m_busy = false;
        // run and waitUntilIdle share this one condition variable, so every change wakes both.
        m_changed.notify_all();
    }
}
