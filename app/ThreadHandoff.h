#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// Lets worker threads run code on the thread of a window and wait for it.
// The work and its completion pass through a std::mutex, so every hand-over
// is visible to ThreadSanitizer even though Qt itself is not instrumented;
// Qt only carries a wake-up call without data.
class ThreadHandoff final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Runs `work` on this object's thread and waits for it; on that thread
    // itself the work runs at once. That thread must keep handling events.
    // False, without running it, once the hand-off is closed.
    bool run(const std::function<void()>& work);
    // From then on no work runs; workers waiting are let go at once.
    void close();

private slots:
    void serve();

private:
    struct Request {
        const std::function<void()>* work;
        bool done = false;
    };
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::deque<Request*> m_pending;
    bool m_closed = false;
};

// Runs f on the thread of `handoff`, waiting for it there.
template <typename F> bool runOnThreadOf(ThreadHandoff& handoff, F f) {
    return handoff.run(std::function<void()>(f));
}
