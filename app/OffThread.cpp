/*
 * Keeps one courier, created as a child of the application object. The courier starts a
 * std::thread for each job and brings each job's returned function back to the main thread. A
 * worker, or deliver from any thread, queues its function under the mutex and posts a queued call
 * to serve. serve swaps the queue out, joins the finished workers and runs the functions after
 * releasing the lock. The destructor sets m_closing, so later results are dropped, and joins every
 * worker still listed.
 */
#include "OffThread.h"

#include <QCoreApplication>

#include <algorithm>

OffThread* OffThread::s_courier = nullptr;

void OffThread::ready() {
    if (!s_courier)
        s_courier = new OffThread(QCoreApplication::instance());
}

void OffThread::start(std::function<std::function<void()>()> job) {
    ready();
    OffThread* courier = s_courier;
    // The worker's own finished call waits on this lock, so the thread is in m_workers before
    // serve looks for it.
    std::lock_guard lock(courier->m_mutex);
    courier->m_workers.emplace_back([courier, job = std::move(job)] {
        std::function<void()> delivery = job();
        courier->finished(std::this_thread::get_id(), std::move(delivery));
    });
}

void OffThread::deliver(std::function<void()> delivery) {
    // The empty thread id marks a delivery with no worker to join.
    s_courier->finished(std::thread::id(), std::move(delivery));
}

void OffThread::finished(std::thread::id worker, std::function<void()> delivery) {
    std::lock_guard lock(m_mutex);
    if (m_closing)
        return;
    m_deliveries.push_back(std::move(delivery));
    if (worker != std::thread::id())
        m_finishedWorkers.push_back(worker);
    // One serve is posted per delivery. A serve that finds the queue already emptied runs nothing.
    QMetaObject::invokeMethod(this, "serve", Qt::QueuedConnection);
}

void OffThread::serve() {
    std::deque<std::function<void()>> deliveries;
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(m_mutex);
        deliveries.swap(m_deliveries);
        for (std::thread::id id : m_finishedWorkers) {
            auto worker = std::find_if(m_workers.begin(), m_workers.end(),
                                       [id](const std::thread& thread) { return thread.get_id() == id; });
            if (worker != m_workers.end()) {
                ended.push_back(std::move(*worker));
                m_workers.erase(worker);
            }
        }
        m_finishedWorkers.clear();
    }
    // Each has handed over its last result; joining waits only for its exit.
    for (std::thread& worker : ended)
        worker.join();
    // Run after the lock is released, so a delivery may call start or deliver again without
    // deadlock.
    for (std::function<void()>& delivery : deliveries)
        delivery();
}

OffThread::~OffThread() {
    std::list<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        workers.swap(m_workers);
    }
    // Joined outside the lock: a worker still ending its job calls finished, which takes the lock
    // and returns at once on m_closing.
    for (std::thread& worker : workers)
        worker.join();
    s_courier = nullptr;
}
