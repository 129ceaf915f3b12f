#pragma once

// One scrape of some panels: their probes on the board, and the report at
// whatever moment the answer is due. A probe that has not ended by then is
// reported from what its age tells: past the probe's connection bound it is
// connected and waiting for its answer (2), before it the connection has not
// been made in the time given (0).

#include "PanelReport.h"
#include "ProbeBoard.h"

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

class PanelScrape final : public std::enable_shared_from_this<PanelScrape> {
public:
    // A probe this scrape starts counts against `newProbeLimit` (see ProbeBoard::join).
    PanelScrape(ProbeBoard& board, std::list<HMIInfo> panels, std::optional<std::size_t> newProbeLimit = std::nullopt);

    // Joins or starts the probes; `ready` runs once, when the last has ended
    // or when finish() is called first, on whichever thread gets there. False,
    // and `ready` never runs, when the limit kept a probe from starting.
    bool start(std::function<void()> ready);
    // Runs `ready` now unless it has run.
    void finish();
    PanelReport report();

private:
    void probeEnded();

    ProbeBoard& m_board;
    const std::list<HMIInfo> m_panels;
    const std::optional<std::size_t> m_newProbeLimit;
    std::vector<std::shared_ptr<const ProbeBoard::Probe>> m_probes;
    std::mutex m_mutex;
    std::function<void()> m_ready;
    std::size_t m_pending = 0;
    bool m_readyRan = false;
};
