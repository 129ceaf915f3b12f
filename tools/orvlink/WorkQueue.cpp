/*
 * Runs posted jobs one at a time on a worker thread that the constructor starts. post appends
 * under the mutex unless capacity jobs already wait, and run waits on the condition for a job or
 * the quit flag, then runs each job with the mutex released.
 */
#include "WorkQueue.h"

WorkQueue::WorkQueue(std::size_t capacity) : m_capacity(capacity), m_thread([this] { run(); }) {}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_one();
    m_thread.join();
}

bool WorkQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_jobs.size() >= m_capacity)
            return false;
        m_jobs.push_back(std::move(job));
    }
    m_changed.notify_one();
    return true;
}

void WorkQueue::run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [&] { return m_quit || !m_jobs.empty(); });
        // Quit is tested before the jobs, so jobs still queued are dropped.
        if (m_quit)
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        // Destroys the job and what it captured before the lock is taken again.
        job = nullptr;
        lock.lock();
    }
}
