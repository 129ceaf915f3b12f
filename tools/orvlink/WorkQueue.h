#pragma once

// One worker thread for slow jobs that must not run on the event thread (the
// bcrypt check of a password). The queue is bounded: a job beyond it is refused,
// so a flood of them costs one core at most and no memory.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class WorkQueue final {
public:
    explicit WorkQueue(std::size_t capacity);
    // Waits for the job that runs and drops those still queued: a stop never
    // waits for a queue of slow checks.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // False when the queue is full.
    bool post(std::function<void()> job);

private:
    void run();

    const std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    bool m_quit = false;
    std::thread m_thread;
};
