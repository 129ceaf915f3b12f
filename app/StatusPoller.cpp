#include "StatusPoller.h"

#include "RowColours.h"
#include "TextConversion.h"
#include "ThreadHandoff.h"

#include <OrvMonitorDLL.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTableWidget>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {
// ORVMONITOR_SEQUENTIAL=1 probes one row after the other, as earlier versions did.
bool sequentialDesign() {
    const char* value = std::getenv("ORVMONITOR_SEQUENTIAL");
    return value && std::strcmp(value, "1") == 0;
}
} // namespace

StatusPoller::StatusPoller(QTableWidget* table, QObject* parent) : QObject(parent), m_table(table) {
    m_timer.setInterval(kPollPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &StatusPoller::startTimedPass);
}

StatusPoller::~StatusPoller() {
    StopPoller(0);
}

void StatusPoller::startTimer() {
    m_timer.start(kPollPeriodMs);
}

template <typename F> auto StatusPoller::onWindowThread(F f) {
    decltype(f()) result{};
    runOnThreadOf(m_handoff, [&] { result = f(); });
    return result;
}

void StatusPoller::runPass() {
    onWindowThread([this] {
        m_timer.stop();
        return 0;
    });
    if (sequentialDesign())
        probeRowsOneByOne();
    else
        probeRowsAtOnce();
    // A cancelled pass leaves the timer to whoever stopped the poller.
    if (!m_cancel) {
        onWindowThread([this] {
            m_timer.start(kPollPeriodMs);
            return 0;
        });
    }
}

QString StatusPoller::addressOfRow(int row) {
    return onWindowThread([this, row] {
        QTableWidgetItem* item = m_table->item(row, 2);
        return item ? item->text() : QString();
    });
}

int StatusPoller::showProbeResult(int row, int result) {
    if (result == 1 || result == 2)
        g_rowColours.set(static_cast<std::uint32_t>(row), ColourOnline);
    else if (result == 0)
        g_rowColours.set(static_cast<std::uint32_t>(row), ColourOffline);
    return onWindowThread([this, row] {
        for (int column = 0; column < m_table->columnCount(); ++column)
            m_table->update(m_table->model()->index(row, column));
        return m_table->rowCount();
    });
}

void StatusPoller::probeRowsOneByOne() {
    int rows = onWindowThread([this] { return m_table->rowCount(); });
    for (int row = 0; row < rows && !m_cancel; ++row) {
        std::string address = WideToAnsi(addressOfRow(row));
        rows = showProbeResult(row, LinkEtherTest(&address));
    }
}

void StatusPoller::probeRowsAtOnce() {
    // Probes run on a few threads of their own; this thread hands out rows,
    // shows each answer as it arrives and takes on rows added meanwhile.
    struct Answer {
        int row;
        int result;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<int, std::string>> jobs;
    std::deque<Answer> answers;
    bool closing = false;
    std::vector<std::thread> probes;
    auto probeLoop = [&] {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return closing || !jobs.empty(); });
            if (jobs.empty())
                return;
            auto [row, address] = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            int result = LinkEtherTest(&address);
            lock.lock();
            answers.push_back({row, result});
            changed.notify_all();
        }
    };

    int handedOut = 0;
    int answered = 0;
    auto handOutRows = [&](int rows) {
        for (; handedOut < rows && !m_cancel; ++handedOut) {
            std::string address = WideToAnsi(addressOfRow(handedOut));
            std::lock_guard lock(mutex);
            jobs.emplace_back(handedOut, std::move(address));
            const auto outstanding = static_cast<std::size_t>(handedOut + 1 - answered);
            if (probes.size() < std::min(kMaxProbeThreads, outstanding))
                probes.emplace_back(probeLoop);
            changed.notify_all();
        }
    };
    handOutRows(onWindowThread([this] { return m_table->rowCount(); }));
    while (answered < handedOut) {
        Answer answer{};
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !answers.empty() || (m_cancel && !jobs.empty()); });
            if (answers.empty()) {
                // Cancelled: rows not yet probed are dropped, probes in flight are awaited.
                handedOut -= static_cast<int>(jobs.size());
                jobs.clear();
                continue;
            }
            answer = answers.front();
            answers.pop_front();
        }
        ++answered;
        const int rows = showProbeResult(answer.row, answer.result);
        handOutRows(rows);
    }
    {
        std::lock_guard lock(mutex);
        closing = true;
        changed.notify_all();
    }
    for (std::thread& probe : probes)
        probe.join();
}

void StatusPoller::startTimedPass() {
    reapWorkers(false);
    ++m_runningWorkers;
    m_pollWorkers.emplace_back([this] {
        workerProcedure();
        --m_runningWorkers;
    });
}

void StatusPoller::workerProcedure() {
    {
        std::lock_guard lock(g_pollLock);
        if (!m_cancel)
            runPass();
    }
    // By name: Qt then carries no object of ours across threads.
    QMetaObject::invokeMethod(this, "passFinished", Qt::QueuedConnection);
}

void StatusPoller::reapWorkers(bool all) {
    // Finished workers are joined; with `all`, the caller has made sure they end.
    for (auto it = m_pollWorkers.begin(); it != m_pollWorkers.end();) {
        if (all || m_runningWorkers == 0) {
            it->join();
            it = m_pollWorkers.erase(it);
        } else {
            ++it;
        }
    }
}

void StatusPoller::StopPoller(int graceMs) {
    m_timer.stop();
    if (graceMs > 0) {
        QEventLoop grace;
        QTimer::singleShot(graceMs, &grace, &QEventLoop::quit);
        grace.exec(QEventLoop::ExcludeUserInputEvents);
    }
    m_cancel = true;
    while (m_runningWorkers > 0) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reapWorkers(true);
    m_cancel = false;
}
