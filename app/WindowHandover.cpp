#include "WindowHandover.h"

#include <QCoreApplication>

WindowHandover& WindowHandover::instance() {
    // Owned by the application object: it outlives every window and waits for the pool.
    static QPointer<WindowHandover> s_instance;
    if (!s_instance) {
        s_instance = new WindowHandover(QCoreApplication::instance());
        s_instance->m_pool.setMaxThreadCount(kMaxWorkers);
    }
    return *s_instance;
}

void WindowHandover::start(std::function<std::function<void()>()> job) {
    {
        // Jobs pass through a std::mutex too: the pool's own hand-over is hidden from ThreadSanitizer.
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_pool.start([this] { runNextJob(); });
}

void WindowHandover::runNextJob() {
    std::function<std::function<void()>()> job;
    {
        std::lock_guard lock(m_mutex);
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
    }
    std::function<void()> delivery = job();
    // The job's captures end here, so what the delivery shares with them ends on the window's thread.
    job = nullptr;
    if (delivery)
        deliver(std::move(delivery));
}

void WindowHandover::deliver(std::function<void()> delivery) {
    std::lock_guard lock(m_mutex);
    m_deliveries.push_back(std::move(delivery));
    QMetaObject::invokeMethod(this, "serve", Qt::QueuedConnection);
}

void WindowHandover::serve() {
    std::deque<std::function<void()>> deliveries;
    {
        std::lock_guard lock(m_mutex);
        deliveries.swap(m_deliveries);
    }
    for (std::function<void()>& delivery : deliveries)
        delivery();
}

void WindowHandover::waitForWork() {
    m_pool.waitForDone();
}

WindowHandover::~WindowHandover() {
    // Work still running delivers into a queue nobody serves any more.
    m_pool.waitForDone();
    // Taken after the last worker let go of it, so its writes are seen before the queues go.
    std::lock_guard lock(m_mutex);
    m_deliveries.clear();
}
