#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class PanelListModel;

// Keeps the row colours in step with the panels. One long-lived task on the
// hand-over's pool probes: each pass takes the addresses the table shows at
// its start, probes them all at once and hands back each address with its
// status; the next pass starts five seconds after a pass ends. A pass made
// stale by StopPoller colours nothing and restarts nothing.
class StatusPoller final : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollPeriodMs = 5000;
    // Each address a pass probed with its probe result (0 no connection, 1 or 2 connected).
    using Statuses = std::vector<std::pair<std::string, int>>;

    explicit StatusPoller(PanelListModel* panels, QObject* parent = nullptr);
    // Tells the probing task to end; waits for nothing (a probe in flight ends by itself).
    ~StatusPoller() override;
    StatusPoller(const StatusPoller&) = delete;
    StatusPoller& operator=(const StatusPoller&) = delete;

    // Starts (or restarts) the period: a pass in five seconds.
    void startTimer();
    bool timerActive() const { return m_timer.isActive(); }
    // Stops the period and, at once, makes a pass still running stale. Waits for nothing.
    void StopPoller();
    // A pass now, as a tick of the period starts one.
    void startPass();
    // A pass asked for has not handed back its answer yet (stale ones too).
    bool passRunning() const { return m_passesOut > 0; }

signals:
    // A pass's results, after they coloured the rows; stale passes bring none.
    void passShown(const StatusPoller::Statuses& statuses);

private:
    using Generation = unsigned;
    struct ProbeTask;
    void showResults(Generation generation, const Statuses& statuses);

    PanelListModel* m_panels;
    QTimer m_timer;
    std::shared_ptr<ProbeTask> m_task;
    int m_passesOut = 0;
    // A pass belongs to the generation in which it started; StopPoller starts a new one.
    Generation m_generation = 0;
};
