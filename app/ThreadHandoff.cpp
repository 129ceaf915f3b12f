#include "ThreadHandoff.h"

#include <QThread>

void ThreadHandoff::run(const std::function<void()>& work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    Request request{&work};
    std::unique_lock lock(m_mutex);
    m_pending.push_back(&request);
    QMetaObject::invokeMethod(this, "serve", Qt::QueuedConnection);
    m_finished.wait(lock, [&request] { return request.done; });
}

void ThreadHandoff::serve() {
    std::unique_lock lock(m_mutex);
    while (!m_pending.empty()) {
        Request* request = m_pending.front();
        m_pending.pop_front();
        lock.unlock();
        (*request->work)();
        lock.lock();
        request->done = true;
    }
    m_finished.notify_all();
}
