#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// Work off the window's thread, its result handed back to the window's
// thread. Every hand-over passes through a std::mutex, so ThreadSanitizer
// sees it although Qt is not instrumented; Qt only carries a wake-up call.
// The application object owns the courier: it waits for every job before
// the program ends.
class OffThread final : public QObject {
    Q_OBJECT
public:
    // Runs `job` on a thread of its own; the function it returns then runs
    // on the main thread. Call from the main thread.
    static void start(std::function<std::function<void()>()> job);
    // From any thread: `delivery` runs on the main thread when it next
    // handles events. Make sure the courier exists first (start, or ready).
    static void deliver(std::function<void()> delivery);
    // Creates the courier; call from the main thread.
    static void ready();
    ~OffThread() override;

private:
    using QObject::QObject;
    static OffThread* s_courier;
    Q_INVOKABLE void serve();
    void finished(std::thread::id worker, std::function<void()> delivery);

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_deliveries;
    std::list<std::thread> m_workers;
    std::vector<std::thread::id> m_finishedWorkers;
    bool m_closing = false;
};

// Runs `work` off the window's thread and hands its result to `then` on the
// window's thread. Once `context` is gone, `then` never runs: the result
// falls on the floor.
template <typename Work, typename Then> void awaitOffThread(QObject* context, Work work, Then then) {
    using Result = std::invoke_result_t<Work>;
    auto receiver = std::make_shared<std::pair<QPointer<QObject>, Then>>(context, std::move(then));
    OffThread::start([work = std::move(work), receiver]() -> std::function<void()> {
        auto result = std::make_shared<Result>(work());
        return [receiver, result] {
            if (receiver->first)
                receiver->second(std::move(*result));
        };
    });
}
