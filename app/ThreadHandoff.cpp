/*
 * Workers queue pointers to Requests on their own stack under a mutex, post a queued serve call
 * and wait on m_finished; serve runs each request on the object's thread and marks it done under
 * the same mutex.
 */
#include "ThreadHandoff.h"

#include <QThread>

#include <algorithm>

bool ThreadHandoff::run(const std::function<void()>& work) {
    // On the object's own thread the work runs directly, as waiting there would block the serve
    // that has to run it.
    if (QThread::currentThread() == thread()) {
        if (m_closed)
            return false;
        work();
        return true;
    }
    // The request stays valid on this stack because the caller does not return until it is done or
    // taken off the queue.
    Request request{&work};
    std::unique_lock lock(m_mutex);
    if (m_closed)
        return false;
    m_pending.push_back(&request);
    QMetaObject::invokeMethod(this, "serve", Qt::QueuedConnection);
    m_finished.wait(lock, [this, &request] { return request.done || m_closed; });
    // When closing let the caller go first, a request still queued is taken out before returning
    // false.
    if (!request.done)
        m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), &request), m_pending.end());
    return request.done;
}

void ThreadHandoff::close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_finished.notify_all();
}

void ThreadHandoff::serve() {
    std::unique_lock lock(m_mutex);
    // One serve runs every pending request, so later wake-ups may find the queue empty.
    while (!m_pending.empty() && !m_closed) {
        Request* request = m_pending.front();
        m_pending.pop_front();
        lock.unlock();
        (*request->work)();
        lock.lock();
        request->done = true;
    }
    // One wake-up after the batch; each waiter checks its own done flag or m_closed.
    m_finished.notify_all();
}
