/*
 * Keeps at most one probe in flight per address, each running on a detached thread. join either
 * reuses an existing probe or starts a new one, optionally under a cap. runProbe records the
 * result under the lock, removes the probe from the map and then calls its listeners outside the
 * lock. The thread count lets stop wait until every probe thread, listeners included, has ended.
 */
#include "ProbeBoard.h"

#include <thread>

ProbeBoard::~ProbeBoard() {
    stop();
}

void ProbeBoard::stop() {
    std::unique_lock lock(m_mutex);
    // The board cancels again every 20 ms, with the lock released, until every thread has ended.
    while (m_threads > 0) {
        lock.unlock();
        CancelPanelOperations();
        lock.lock();
        m_threadEnded.wait_for(lock, std::chrono::milliseconds(20), [&] { return m_threads == 0; });
    }
}

std::shared_ptr<const ProbeBoard::Probe> ProbeBoard::join(const std::string& address,
                                                          std::function<void()> onFinished,
                                                          std::optional<std::size_t> limit) {
    std::unique_lock lock(m_mutex);
    auto found = m_inFlight.find(address);
    // Joining a probe already in flight never counts against the limit.
    if (found != m_inFlight.end()) {
        found->second->listeners.push_back(std::move(onFinished));
        return found->second;
    }
    // Only limited probes are counted. Example: with a limit of 64 and 64 limited probes in
    // flight, the call returns nullptr, whatever the number of unlimited probes.
    if (limit && m_limitedInFlight >= *limit)
        return nullptr;
    auto probe = std::make_shared<Probe>();
    probe->address = address;
    probe->started = Clock::now();
    probe->listeners.push_back(std::move(onFinished));
    probe->limited = limit.has_value();
    m_inFlight.emplace(address, probe);
    // The thread is counted before it starts, so stop never misses it.
    ++m_threads;
    m_limitedInFlight += probe->limited ? 1 : 0;
    try {
        std::thread([this, probe] { runProbe(probe); }).detach();
    } catch (const std::system_error&) {
        --m_threads;
        m_limitedInFlight -= probe->limited ? 1 : 0;
        m_inFlight.erase(address);
        probe->finished = true;
        probe->result = PanelProbe{address, 0, 0, "no descriptor"};
        probe->listeners.clear();
        lock.unlock();
        onFinished();
    }
    return probe;
}

// The listeners are not copied. Result and finished are written under this same lock, so the copy
// is consistent.
ProbeBoard::Probe ProbeBoard::snapshot(const Probe& probe) {
    std::lock_guard lock(m_mutex);
    Probe copy;
    copy.address = probe.address;
    copy.started = probe.started;
    copy.finished = probe.finished;
    copy.result = probe.result;
    return copy;
}

void ProbeBoard::runProbe(std::shared_ptr<Probe> probe) {
    std::list<PanelProbe> probes;
    LinkEtherTestEach({probe->address}, probes);
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard lock(m_mutex);
        // An empty result becomes status 0 with "no descriptor".
        probe->result = probes.empty() ? PanelProbe{probe->address, 0, 0, "no descriptor"} : probes.front();
        probe->finished = true;
        listeners.swap(probe->listeners);
        // The probe leaves the map before its listeners run, so a later join starts a fresh probe
        // instead of joining one that has finished.
        m_inFlight.erase(probe->address);
        m_limitedInFlight -= probe->limited ? 1 : 0;
    }
    for (const auto& listener : listeners)
        listener();
    std::lock_guard lock(m_mutex);
    // The count drops only after the listeners have returned, so stop waits for them too.
    --m_threads;
    m_threadEnded.notify_all();
}
