#include "StatusPoller.h"

#include "PanelListModel.h"
#include "WindowHandover.h"

#include <OrvMonitorDLL.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

StatusPoller::StatusPoller(PanelListModel* panels, QObject* parent) : QObject(parent), m_panels(panels) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kPollPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &StatusPoller::startPass);
}

void StatusPoller::startTimer() {
    m_timer.start(kPollPeriodMs);
}

void StatusPoller::StopPoller() {
    m_timer.stop();
    ++m_generation;
}

void StatusPoller::startPass() {
    m_timer.stop();
    ++m_passesOut;
    const std::vector<std::string> addresses = m_panels->addresses();
    runOffWindow(
        this,
        [addresses] {
            std::list<PanelProbe> probes;
            LinkEtherTestEach(std::list<std::string>(addresses.begin(), addresses.end()), probes);
            std::vector<std::pair<std::string, int>> statuses;
            for (const PanelProbe& probe : probes)
                statuses.emplace_back(probe.IPAddr, probe.Status);
            return statuses;
        },
        [this, generation = m_generation](const std::vector<std::pair<std::string, int>>& statuses) {
            showResults(generation, statuses);
        });
}

void StatusPoller::showResults(Generation generation, const std::vector<std::pair<std::string, int>>& statuses) {
    --m_passesOut;
    // A stale pass leaves the colours and the period to whoever stopped the poller.
    if (generation == m_generation) {
        for (const auto& [address, status] : statuses)
            m_panels->setStatus(address, status);
        m_timer.start(kPollPeriodMs);
    }
}
