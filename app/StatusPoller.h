#pragma once

#include "ThreadHandoff.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <list>
#include <string>
#include <thread>

class PanelListModel;

// Keeps the row colours in step with the panels: every 5 s a worker thread
// probes all rows' panels at once and colours each row as its answer comes.
// The worker reaches the panel list only through requests that the window's
// thread carries out while it waits.
class StatusPoller final : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollPeriodMs = 5000;
    // Probes of one pass run at the same time on at most this many threads.
    static constexpr std::size_t kMaxProbeThreads = 16;

    explicit StatusPoller(PanelListModel* panels, QObject* parent = nullptr);
    // Lets go of the window at once; waits only for probes already in flight.
    ~StatusPoller() override;
    StatusPoller(const StatusPoller&) = delete;
    StatusPoller& operator=(const StatusPoller&) = delete;

    // Starts (or restarts) the poll timer.
    void startTimer();
    bool timerActive() const { return m_timer.isActive(); }
    // One pass on the calling thread; the window's start-up uses it.
    void runPass();
    // Stops the timer and, at once, makes every pass still running stale: it
    // colours no row and restarts no timer any more, and hands out no more
    // probes. Probes in flight end by themselves; their answers are dropped.
    void StopPoller();
    bool passRunning() const { return m_runningWorkers.load() > 0; }
    // What a tick of the timer does: a pass on a new worker thread.
    void startTimedPass();

signals:
    void passFinished();

private:
    using Generation = unsigned;
    void runPassOf(Generation generation);
    bool stale(Generation generation) const { return generation != m_generation.load(); }
    void probeRowsAtOnce(Generation generation);
    void probeRowsOneByOne(Generation generation);
    std::string addressOfRow(int row);
    int rowCount();
    // Colours and redraws the row unless the pass is stale; gives the number
    // of rows now in the table.
    int showProbeResult(Generation generation, int row, int result);
    void reapWorkers(bool all);
    // Runs f on the window's thread, waiting for it when called from a worker;
    // a default value once the window has let go.
    template <typename F> auto onWindowThread(F f);

    PanelListModel* m_panels;
    QTimer m_timer;
    ThreadHandoff m_handoff;
    std::list<std::thread> m_pollWorkers;
    std::atomic<int> m_runningWorkers{0};
    // A pass belongs to the generation in which its tick came; StopPoller starts a new one.
    std::atomic<Generation> m_generation{0};
};
