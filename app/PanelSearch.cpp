/*
 * Runs one network scan through runOffWindow while a QTimer moves a position along. The scan's
 * callback sets m_answered and emits found or failed. step ends the run only at a sweep's end
 * after that answer has come in.
 */
#include "PanelSearch.h"

#include "WindowHandover.h"

#include <list>

PanelSearch::PanelSearch(QObject* parent) : QObject(parent) {
    m_sweep.setInterval(kSweepStepMs);
    connect(&m_sweep, &QTimer::timeout, this, &PanelSearch::step);
}

PanelSearch::~PanelSearch() {
    // Its result would fall on the floor anyway; the search need not run on.
    if (m_running && !m_answered)
        CancelPanelOperations();
}

void PanelSearch::start(const std::string& network) {
    // A second start while a search is running is ignored.
    if (m_running)
        return;
    m_running = true;
    m_answered = false;
    m_position = 0;
    m_sweep.start();
    runOffWindow(
        this,
        [network] {
            std::string searched = network;
            std::list<ScanHmi> panels;
            if (searched.empty())
                SacnEthDevice(panels);
            else
                SacnEthDeviceOn(&searched, panels);
            // The library's list is copied into a vector for the signal.
            return std::vector<ScanHmi>(panels.begin(), panels.end());
        },
        [this](const std::vector<ScanHmi>& panels) {
            m_answered = true;
            if (panels.empty())
                emit failed();
            else
                emit found(panels);
        });
}

void PanelSearch::step() {
    emit progress(m_position);
    // Positions 0 to 100 are emitted, 101 steps, before the sweep wraps to 0.
    if (m_position < kSweepSteps) {
        ++m_position;
        return;
    }
    m_position = 0;
    // With no answer yet, another sweep begins.
    if (!m_answered)
        return;
    m_sweep.stop();
    m_running = false;
    emit finished();
}
