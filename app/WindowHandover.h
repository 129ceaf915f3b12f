#pragma once

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

// The one way off the window's thread and back: work runs on a small pool,
// and what it brings is handed to the window's thread, where it reaches its
// receiver only while the receiver's context object still lives. No worker
// ever waits for the window's thread. Jobs and results pass through a std::mutex,
// so ThreadSanitizer sees every hand-over; Qt only carries the wake-up calls.
class WindowHandover final : public QObject {
    Q_OBJECT
public:
    // Library calls block for seconds at most; a few at once is all the window asks for.
    static constexpr int kMaxWorkers = 4;

    // The process's hand-over, made on first use; call that from the window's thread.
    static WindowHandover& instance();
    // Runs `job` on the pool; the function it returns (if any) runs on the window's thread.
    void start(std::function<std::function<void()>()> job);
    // From any thread: `delivery` runs on the window's thread when it next handles events.
    void deliver(std::function<void()> delivery);
    // Waits for the work on the pool (tests and the program's end).
    void waitForWork();
    ~WindowHandover() override;

private:
    using QObject::QObject;
    Q_INVOKABLE void serve();
    void runNextJob();

    QThreadPool m_pool;
    std::mutex m_mutex;
    std::deque<std::function<std::function<void()>()>> m_jobs;
    std::deque<std::function<void()>> m_deliveries;
};

// Runs `work` off the window's thread and hands its result to `then` on the
// window's thread, unless `context` is gone by then: the result falls on the floor.
template <typename Work, typename Then> void runOffWindow(QObject* context, Work work, Then then) {
    using Result = std::invoke_result_t<Work>;
    auto receiver = std::make_shared<std::pair<QPointer<QObject>, Then>>(context, std::move(then));
    WindowHandover::instance().start([work = std::move(work), receiver]() mutable -> std::function<void()> {
        auto result = std::make_shared<Result>(work());
        return [receiver, result] {
            if (receiver->first)
                receiver->second(std::move(*result));
        };
    });
}
