/*
 * Covers one scrape's share of the board. start joins or starts a board probe for each panel and
 * counts the pending ends down to zero; ready then runs exactly once, either when the count
 * reaches zero or earlier through finish(), for example at a deadline. report takes a snapshot of
 * each probe. Probes that are still running are filled in from their age, so a report can be made
 * at any moment.
 */
#include "PanelScrape.h"

namespace {

// The library's bound for a status probe's connection; a probe still running
// after it (and a little slack) has its connection.
constexpr auto kConnectBound = std::chrono::milliseconds(1050);

PanelProbe unfinishedProbe(const ProbeBoard::Probe& probe, ProbeBoard::Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - probe.started).count();
    // Worked example: a probe started 1.3 s ago gives status 2 "no answer"; one started 0.6 s ago
    // gives status 0 "timed out".
    if (now - probe.started >= kConnectBound)
        return PanelProbe{probe.address, 2, seconds, "no answer"};
    return PanelProbe{probe.address, 0, seconds, "timed out"};
}

} // namespace

PanelScrape::PanelScrape(ProbeBoard& board, std::list<HMIInfo> panels, std::optional<std::size_t> newProbeLimit)
    : m_board(board), m_panels(std::move(panels)), m_newProbeLimit(newProbeLimit) {}

bool PanelScrape::start(std::function<void()> ready) {
    {
        std::lock_guard lock(m_mutex);
        m_ready = std::move(ready);
        // Example: three panels set the count to 4. The three probe ends bring it down to 1, and
        // the final probeEnded in start brings it to 0.
        m_pending = m_panels.size() + 1;
    }
    // The callbacks hold only a weak pointer: a probe that outlives the scrape does not keep it
    // alive, and a scrape that is already gone is skipped.
    std::weak_ptr<PanelScrape> self = weak_from_this();
    for (const HMIInfo& panel : m_panels) {
        std::shared_ptr<const ProbeBoard::Probe> probe = m_board.join(
            panel.IPAddr,
            [self] {
                if (auto scrape = self.lock())
                    scrape->probeEnded();
            },
            m_newProbeLimit);
        // Returning before the final probeEnded leaves the count above zero, so the countdown
        // never runs ready.
        if (!probe)
            return false;
        m_probes.push_back(std::move(probe));
    }
    // The extra count keeps `ready` from running before every probe is joined.
    probeEnded();
    return true;
}

void PanelScrape::probeEnded() {
    std::unique_lock lock(m_mutex);
    if (--m_pending > 0)
        return;
    // The mutex is released first, so ready runs without the scrape's lock; finish takes the lock
    // again itself.
    lock.unlock();
    finish();
}

void PanelScrape::finish() {
    std::function<void()> ready;
    {
        std::lock_guard lock(m_mutex);
        // This flag settles the race between the last probe ending and a finish() call from
        // outside.
        if (m_readyRan)
            return;
        m_readyRan = true;
        ready.swap(m_ready);
    }
    if (ready)
        ready();
}

PanelReport PanelScrape::report() {
    const auto now = ProbeBoard::Clock::now();
    std::vector<PanelReport::Row> rows;
    auto probe = m_probes.begin();
    for (const HMIInfo& panel : m_panels) {
        // m_probes and m_panels are walked in step, so this relies on start having joined a probe
        // for every panel.
        const ProbeBoard::Probe state = m_board.snapshot(**probe++);
        rows.push_back(PanelReport::Row{panel, state.finished ? state.result : unfinishedProbe(state, now)});
    }
    return PanelReport(std::move(rows));
}
