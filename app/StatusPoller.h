#pragma once

#include "ThreadHandoff.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <list>
#include <thread>

class QTableWidget;

// Keeps the row colours in step with the panels: every 5 s a worker thread
// probes all rows' panels at once and colours each row as its answer comes.
// The worker reaches the table only through requests that the window's
// thread carries out while it waits.
class StatusPoller final : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollPeriodMs = 5000;
    // Probes of one pass run at the same time on at most this many threads.
    static constexpr std::size_t kMaxProbeThreads = 16;

    explicit StatusPoller(QTableWidget* table, QObject* parent = nullptr);
    ~StatusPoller() override;
    StatusPoller(const StatusPoller&) = delete;
    StatusPoller& operator=(const StatusPoller&) = delete;

    // Starts (or restarts) the poll timer.
    void startTimer();
    bool timerActive() const { return m_timer.isActive(); }
    // One pass on the calling thread; the window's start-up uses it.
    void runPass();
    // Stops the timer, waits `graceMs`, and ends any running pass. When it
    // returns no pass runs and no probe of the poller is in progress. The
    // window's thread keeps serving the worker's requests meanwhile.
    void StopPoller(int graceMs);
    bool passRunning() const { return m_runningWorkers.load() > 0; }
    // What a tick of the timer does: a pass on a new worker thread.
    void startTimedPass();

signals:
    void passFinished();

private:
    void workerProcedure();
    void probeRowsAtOnce();
    void probeRowsOneByOne();
    QString addressOfRow(int row);
    // Colours and redraws the row; gives the number of rows now in the table.
    int showProbeResult(int row, int result);
    void reapWorkers(bool all);
    // Runs f on the window's thread, waiting for it when called from a worker.
    template <typename F> auto onWindowThread(F f);

    QTableWidget* m_table;
    QTimer m_timer;
    ThreadHandoff m_handoff;
    std::list<std::thread> m_pollWorkers;
    std::atomic<int> m_runningWorkers{0};
    std::atomic<bool> m_cancel{false};
};
