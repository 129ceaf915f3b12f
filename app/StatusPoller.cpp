/*
 * Polls panel status through one long-lived task on the hand-over's pool. startPass queues a pass
 * with the current generation and the table's addresses; the task probes them off the lock and
 * delivers the statuses back; showResults drops stale generations, colours the rows and rearms the
 * single-shot timer, so the five-second gap counts from when results are shown. The poller and the
 * task share only the ProbeTask mailbox, held by shared_ptr so it outlives whichever side ends
 * first.
 */
#include "StatusPoller.h"

#include "PanelListModel.h"
#include "WindowHandover.h"

#include <OrvMonitorDLL.h>

#include <QPointer>

#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>

// The probing task's mailbox: passes asked for by the window, and the end.
struct StatusPoller::ProbeTask {
    struct Pass {
        Generation generation;
        std::vector<std::string> addresses;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Pass> passes;
    bool ending = false;

    // Runs on the pool until `ending`; every answer goes back through the hand-over.
    void run(WindowHandover& handover, std::shared_ptr<QPointer<StatusPoller>> poller) {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [this] { return ending || !passes.empty(); });
            // ending is checked before the queue, so passes still queued at the end are dropped
            // unprobed.
            if (ending)
                return;
            Pass pass = std::move(passes.front());
            passes.pop_front();
            lock.unlock();
            // The probe runs with the lock released, so startPass and StopPoller never wait for a
            // probe.
            const Statuses statuses = probe(pass.addresses);
            handover.deliver([poller, generation = pass.generation, statuses] {
                if (*poller)
                    (*poller)->showResults(generation, statuses);
            });
            lock.lock();
        }
    }

    static Statuses probe(const std::vector<std::string>& addresses) {
        std::list<PanelProbe> probes;
        // Each probe the library fills in becomes one (address, status) pair, in the order of its
        // list.
        LinkEtherTestEach(std::list<std::string>(addresses.begin(), addresses.end()), probes);
        Statuses statuses;
        for (const PanelProbe& probe : probes)
            statuses.emplace_back(probe.IPAddr, probe.Status);
        return statuses;
    }
};

StatusPoller::StatusPoller(PanelListModel* panels, QObject* parent)
    : QObject(parent), m_panels(panels), m_task(std::make_shared<ProbeTask>()) {
    // Single-shot, and restarted only in showResults or startTimer, so the timer never starts a
    // pass while a pass runs.
    m_timer.setSingleShot(true);
    m_timer.setInterval(kPollPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &StatusPoller::startPass);
    WindowHandover& handover = WindowHandover::instance();
    // The task keeps one of the pool's threads busy for as long as it runs.
    handover.start([task = m_task, &handover, poller = std::make_shared<QPointer<StatusPoller>>(this)] {
        task->run(handover, poller);
        return std::function<void()>();
    });
}

StatusPoller::~StatusPoller() {
    // Nothing is joined: the task sees ending when it next wakes and returns.
    std::lock_guard lock(m_task->mutex);
    m_task->ending = true;
    m_task->changed.notify_all();
}

void StatusPoller::startTimer() {
    m_timer.start(kPollPeriodMs);
}

void StatusPoller::StopPoller() {
    m_timer.stop();
    // A pass in flight keeps the old generation, so its showResults only lowers m_passesOut.
    ++m_generation;
    // Passes asked for but not begun are dropped at once.
    std::lock_guard lock(m_task->mutex);
    // Dropped passes will never answer, so they leave the count: three out with two queued leaves
    // one, the pass in flight.
    m_passesOut -= static_cast<int>(m_task->passes.size());
    m_task->passes.clear();
}

void StatusPoller::startPass() {
    // Stopped so the period cannot start a second pass while this one runs.
    m_timer.stop();
    ++m_passesOut;
    std::lock_guard lock(m_task->mutex);
    m_task->passes.push_back(ProbeTask::Pass{m_generation, m_panels->addresses()});
    m_task->changed.notify_all();
}

void StatusPoller::showResults(Generation generation, const Statuses& statuses) {
    // Counted before the stale check, so stale passes also end their share of passRunning.
    --m_passesOut;
    // A stale pass leaves the colours and the period to whoever stopped the poller.
    if (generation != m_generation)
        return;
    for (const auto& [address, status] : statuses)
        m_panels->setStatus(address, status);
    m_timer.start(kPollPeriodMs);
    emit passShown(statuses);
}
