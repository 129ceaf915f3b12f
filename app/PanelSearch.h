#pragma once

#include <OrvMonitorDLL.h>

#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

// One network search with its progress sweep: the search runs off the
// window's thread; the sweep steps every 50 ms, 101 steps a sweep, and looks
// at the search only between sweeps, so the bar always finishes the sweep in
// which the search ended. Destroying it cancels what is still running and
// drops its result.
class PanelSearch final : public QObject {
    Q_OBJECT
public:
    static constexpr int kSweepSteps = 100;
    static constexpr int kSweepStepMs = 50;

    explicit PanelSearch(QObject* parent = nullptr);
    ~PanelSearch() override;
    PanelSearch(const PanelSearch&) = delete;
    PanelSearch& operator=(const PanelSearch&) = delete;

    // Searches `network` ("A.B.C.0/24"), or the machine's first network when empty.
    void start(const std::string& network);
    // From start until finished.
    bool running() const { return m_running; }

signals:
    // The search's answer, when it found panels (before the sweep ends).
    void found(const std::vector<ScanHmi>& panels);
    // The search's answer, when it found none.
    void failed();
    void progress(int position);
    // The last sweep is over; the search is done.
    void finished();

private:
    void step();

    QTimer m_sweep;
    int m_position = 0;
    bool m_answered = false;
    bool m_running = false;
};
