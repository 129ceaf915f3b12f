#include "StatusPoller.h"

#include "PanelListModel.h"
#include "RowColours.h"

#include <OrvMonitorDLL.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

StatusPoller::StatusPoller(PanelListModel* panels, QObject* parent) : QObject(parent), m_panels(panels) {
    m_timer.setInterval(kPollPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &StatusPoller::startTimedPass);
}

StatusPoller::~StatusPoller() {
    StopPoller();
    m_handoff.close();
    reapWorkers(true);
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
    runPassOf(m_generation.load());
}

void StatusPoller::runPassOf(Generation generation) {
    onWindowThread([this] {
        m_timer.stop();
        return 0;
    });
    probeRowsAtOnce(generation);
    // Checked on the window's thread, where StopPoller runs: a stale pass
    // leaves the timer to whoever stopped the poller.
    onWindowThread([this, generation] {
        if (!stale(generation))
            m_timer.start(kPollPeriodMs);
        return 0;
    });
}

std::string StatusPoller::addressOfRow(int row) {
    return onWindowThread([this, row] { return m_panels->addressAt(row); });
}

int StatusPoller::rowCount() {
    return onWindowThread([this] { return m_panels->rowCount(); });
}

int StatusPoller::showProbeResult(Generation generation, int row, int result) {
    return onWindowThread([this, generation, row, result] {
        if (!stale(generation) && (result == 0 || result == 1 || result == 2)) {
            g_rowColours.set(static_cast<std::uint32_t>(row), result == 0 ? ColourOffline : ColourOnline);
            m_panels->statusChanged(row);
        }
        return m_panels->rowCount();
    });
}

void StatusPoller::probeRowsOneByOne(Generation generation) {
    int rows = rowCount();
    for (int row = 0; row < rows && !stale(generation); ++row) {
        std::string address = addressOfRow(row);
        rows = showProbeResult(generation, row, LinkEtherTest(&address));
    }
}
void StatusPoller::probeRowsAtOnce(Generation generation) {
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
        for (; handedOut < rows && !stale(generation); ++handedOut) {
            std::string address = addressOfRow(handedOut);
            std::lock_guard lock(mutex);
            jobs.emplace_back(handedOut, std::move(address));
            const auto outstanding = static_cast<std::size_t>(handedOut + 1 - answered);
            if (probes.size() < std::min(kMaxProbeThreads, outstanding))
                probes.emplace_back(probeLoop);
            changed.notify_all();
        }
    };
    handOutRows(rowCount());
    while (answered < handedOut) {
        Answer answer{};
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !answers.empty() || (stale(generation) && !jobs.empty()); });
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
        const int rows = showProbeResult(generation, answer.row, answer.result);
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
    // The generation of the tick, not of the moment the pass gets the lock:
    // a pass that waited for g_pollLock across a StopPoller stays stale.
    m_pollWorkers.emplace_back([this, generation = m_generation.load()] {
        {
            std::lock_guard lock(g_pollLock);
            if (!stale(generation))
                runPassOf(generation);
        }
        --m_runningWorkers;
        // By name: Qt then carries no object of ours across threads.
        QMetaObject::invokeMethod(this, "passFinished", Qt::QueuedConnection);
    });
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

void StatusPoller::StopPoller() {
    m_timer.stop();
    ++m_generation;
}
