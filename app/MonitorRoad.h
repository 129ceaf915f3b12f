#pragma once

#include "MonitorProgressLine.h"

#include <OrvMonitorDLL.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <list>
#include <string>
#include <vector>

class PanelListModel;
class QWidget;

// One Monitor click, from the poller's grace to the closing pause: status
// probe, identity link, list file, pictures and remote view, or the re-search
// when the panel cannot be linked. A panel that answers with another machine
// code than the row's stores, fetches and starts nothing before the operator
// says which panel is meant. Each library call is awaited off the
// window's thread; messages are modal and hold the road where they appear.
// Deleting or cancelling the road drops whatever its library calls still bring.
class MonitorRoad final : public QObject {
    Q_OBJECT
public:
    static constexpr int kGraceMs = 1000;
    static constexpr int kSettleMs = 1000;
    static constexpr int kPictureCountMs = 250;

    // `row` is the selected row, or -1 when none is.
    MonitorRoad(QWidget* window, PanelListModel& panels, const QString& programFolder, int row);

    void start();
    // Ends the road at once: no step follows, and `finished` comes now. The
    // caller ends the library calls in flight (CancelPanelOperations).
    void cancel();

signals:
    void stepReached(MonitorProgressLine::Step step);
    void picturesArrived(int files, qint64 bytes);
    // Only the closing pause is left: nothing to cancel any more.
    void stepsOver();
    void finished();

private:
    // The identity is carried from one link of the road to the next: a panel
    // whose text is not four words leaves it as it was.
    struct Identity {
        bool linked = false;
        PanelIdentity words;
    };

    void probeStatus();
    void linkIdentity();
    // The panel at the row's address answers with another machine code than the row's.
    bool answersForAnotherPanel() const;
    void askAboutAnotherPanel();
    void storeIdentity();
    void downloadPictures();
    void countArrivedPictures(const QString& cacheFolder);
    void startRemoteView(const QString& pictureFolder);
    void offerResearch();
    void listNetworks();
    void searchNetwork(std::size_t index);
    void linkFoundPanel(std::size_t index);
    void moveRowTo(const std::string& address);
    void closingSteps();
    void tell(const char* key);
    // Saves the list, tells the operator when that failed, then goes on.
    void saveListThen(void (MonitorRoad::*next)());
    static Identity link(std::string address, Identity carried);

    QWidget* m_window;
    PanelListModel& m_panels;
    QString m_programFolder;
    int m_row;
    std::string m_address;
    QString m_remarks;
    std::string m_storedMachineCode;
    Identity m_identity;
    // The stored address's network first, then the others.
    std::vector<LocalNetwork> m_networks;
    std::size_t m_network = 0;
    std::vector<ScanHmi> m_found;
    // Ticks while the pictures arrive.
    QTimer* m_pictureCount = nullptr;
    // The context of every step's timer and library call; gone once cancelled.
    QObject* m_steps;
};
