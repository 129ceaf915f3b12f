/*
 * Carries one Monitor click through a chain of steps, each begun from the previous step's
 * callback. The chain runs: a grace timer, a status probe, an identity link, then either storing
 * the identity, downloading pictures and starting the remote viewer, or a search of the local
 * networks for the row's machine code that moves the row to the address found. Every timer and
 * library call takes m_steps as its context, and cancel deletes m_steps, so pending results and
 * timers go with it. Every path that is not cancelled ends in closingSteps. The row's address,
 * remarks and machine code are read once, at construction.
 */
#include "MonitorRoad.h"

#include "MessageBox.h"
#include "MonitorProgressLine.h"
#include "OrvMsgboxDlg.h"
#include "PanelMismatchPrompt.h"
#include "PanelListModel.h"
#include "PictureArrival.h"
#include "RemoteView.h"
#include "TextConversion.h"
#include "WindowHandover.h"

#include <LanguageAPI.h>

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// Handed to the remote viewer as its port, in text form because it joins the argument line.
constexpr const char* kPanelPortText = "9001";

// The networks to search for a panel last seen at `address`: its own /24
// first, when it is one of them, then the others in the library's order.
std::vector<LocalNetwork> inSearchOrder(const std::list<LocalNetwork>& networks, const std::string& address) {
    // When this gives an empty network, no network is put first.
    const std::string own = NetworkOfAddress(address);
    std::vector<LocalNetwork> ordered(networks.begin(), networks.end());
    // Stable, so the order within both groups is kept. For example, networks A, B and C with own
    // network B give B, A, C.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [&own](const LocalNetwork& network) { return !own.empty() && network.Network == own; });
    return ordered;
}

} // namespace

// When the model has no record for the row, the address, remarks and stored machine code all stay
// empty.
MonitorRoad::MonitorRoad(QWidget* window, PanelListModel& panels, const QString& programFolder, int row)
    : QObject(window), m_window(window), m_panels(panels), m_programFolder(programFolder), m_row(row),
      m_steps(new QObject(this)) {
    if (const HMIInfo* record = m_panels.record(row)) {
        m_address = record->IPAddr;
        m_remarks = AnsiToWide(record->Remarks);
        m_storedMachineCode = record->MachineCode;
    }
}

void MonitorRoad::start() {
    emit stepReached(MonitorProgressLine::Step::Probing);
    // The grace wait is an m_steps timer, so a cancel during it stops the probe from ever
    // starting.
    QTimer::singleShot(kGraceMs, m_steps, [this] { probeStatus(); });
}

void MonitorRoad::cancel() {
    // A second cancel does nothing, so finished comes once. A cancel during the closing pause
    // emits finished now, and the pause's own finished never fires.
    if (!m_steps)
        return;
    // What the steps' library calls still bring, and their timers, fall on the floor with it.
    delete m_steps;
    // Nulled so that closingSteps and the save callback see the road as cancelled.
    m_steps = nullptr;
    emit finished();
}

void MonitorRoad::tell(const char* key) {
    MessageBox::information(m_window, QString::fromLatin1(key));
}

MonitorRoad::Identity MonitorRoad::link(std::string address, Identity carried) {
    // Static, working on copies of the address and identity, so the call off the window's thread
    // never touches the road's members. linked is true only for a non-zero return.
    carried.linked = LinkPanelIdentity(&address, carried.words) != 0;
    return carried;
}

void MonitorRoad::probeStatus() {
    runOffWindow(
        m_steps,
        [address = m_address] {
            // Copied because the library takes a non-const pointer.
            std::string probed = address;
            return LinkEtherTest(&probed);
        },
        [this](int status) {
            // Status 2 ends the road with a message. Every other status goes on to the identity
            // link.
            if (status == 2) {
                tell("STR_290007");
                closingSteps();
                return;
            }
            linkIdentity();
        });
}

void MonitorRoad::linkIdentity() {
    emit stepReached(MonitorProgressLine::Step::ReadingIdentity);
    runOffWindow(
        m_steps, [address = m_address, carried = m_identity] { return link(address, carried); },
        [this](const Identity& identity) {
            // Kept before branching, so the prompt, the store and the search all read this answer.
            m_identity = identity;
            if (!identity.linked)
                offerResearch();
            else if (answersForAnotherPanel())
                askAboutAnotherPanel();
            else
                storeIdentity();
        });
}

void MonitorRoad::askAboutAnotherPanel() {
    PanelMismatchPrompt prompt(m_window);
    prompt.setPanels(AnsiToWide(m_address), AnsiToWide(m_storedMachineCode),
                     AnsiToWide(m_identity.words.MachineCode));
    prompt.exec();
    // Cancel, and any answer not listed here, closes the road.
    switch (prompt.answer()) {
    case PanelMismatchPrompt::SearchForStoredPanel:
        listNetworks();
        return;
    case PanelMismatchPrompt::MonitorAnsweringPanel:
        storeIdentity();
        return;
    case PanelMismatchPrompt::Cancel:
        break;
    }
    closingSteps();
}

void MonitorRoad::storeIdentity() {
    const PanelIdentity& identity = m_identity.words;
    if (identity.MD5Value.empty()) {
        // Keep the stored identity: a later re-search still has its machine code.
        tell("STR_290011");
        closingSteps();
        return;
    }
    if (!PanelIdentityAccepted(identity)) {
        tell("STR_290017");
        closingSteps();
        return;
    }
    // The row is rewritten only while the model still has its record, and only its machine code
    // and MD5 value change. Without a record, the pictures are fetched with no save.
    if (const HMIInfo* stored = m_panels.record(m_row)) {
        HMIInfo updated = *stored;
        updated.MachineCode = identity.MachineCode;
        updated.MD5Value = identity.MD5Value;
        m_panels.replace(m_row, updated);
        saveListThen(&MonitorRoad::downloadPictures);
        return;
    }
    downloadPictures();
}

bool MonitorRoad::answersForAnotherPanel() const {
    // A row never linked has no machine code to tell its panel by; the
    // stored code itself never changes before the operator says so.
    const std::string& answering = m_identity.words.MachineCode;
    return !m_storedMachineCode.empty() && !answering.empty() && answering != m_storedMachineCode;
}

void MonitorRoad::saveListThen(void (MonitorRoad::*next)()) {
    // The QPointer catches a road deleted before the save returns, and the m_steps check catches a
    // cancelled one.
    m_panels.save([road = QPointer<MonitorRoad>(this), next](bool saved) {
        // A cancelled road goes no further; the list it saved is the list as it is.
        if (!road || !road->m_steps)
            return;
        // A failed save is told to the operator but does not stop the road.
        if (!saved)
            road->tell("STR_290016");
        (road->*next)();
    });
}

void MonitorRoad::downloadPictures() {
    emit stepReached(MonitorProgressLine::Step::Pictures);
    struct Download {
        int result = 0;
        std::string folderPath;
    };
    std::string folder = m_identity.words.MD5Value;
    // The MD5 value names the picture folder. cache is the folder that holds that path, since
    // absolutePath drops its last part.
    const QString cache = QFileInfo(AnsiToWide(PictureFolderPath(&folder))).absolutePath();
    // Parented to m_steps, so a cancel also stops the counting.
    m_pictureCount = new QTimer(m_steps);
    connect(m_pictureCount, &QTimer::timeout, m_steps, [this, cache] { countArrivedPictures(cache); });
    m_pictureCount->start(kPictureCountMs);
    runOffWindow(
        m_steps,
        [address = m_address, folder = m_identity.words.MD5Value] {
            std::string source = address;
            std::string target = folder;
            const int result = SavePicToFolder(&source, &target);
            return Download{result, PictureFolderPath(&target)};
        },
        [this](const Download& download) {
            // Deleting the timer also drops a count still in flight, because each count uses the
            // timer as its context.
            delete m_pictureCount;
            m_pictureCount = nullptr;
            // A result of 0 is told to the operator, yet the viewer is still started on the
            // folder.
            if (download.result == 0)
                tell("STR_290018");
            startRemoteView(AnsiToWide(download.folderPath));
        });
}

void MonitorRoad::countArrivedPictures(const QString& cacheFolder) {
    // Each tick counts the cache off the window's thread and reports what has arrived so far to
    // the progress line.
    runOffWindow(
        m_pictureCount, [cacheFolder] { return PictureArrival::inCache(cacheFolder); },
        [this](const PictureArrival& arrival) { emit picturesArrived(arrival.files, arrival.bytes); });
}

void MonitorRoad::startRemoteView(const QString& pictureFolder) {
    emit stepReached(MonitorProgressLine::Step::StartingViewer);
    const PanelIdentity& identity = m_identity.words;
    const QString address = AnsiToWide(m_address);
    // Arguments in order: model, version, address, port, picture folder, and the remarks, or the
    // address when the remarks are empty. They are joined with single spaces into one line.
    const QStringList arguments = {AnsiToWide(identity.Model), AnsiToWide(identity.Version),
                                   address,          QString::fromLatin1(kPanelPortText),
                                   pictureFolder,    m_remarks.isEmpty() ? address : m_remarks};
    // Off the window's thread too: ending the running viewer walks every process.
    runOffWindow(
        m_steps,
        [program = remoteViewProgramPath(m_programFolder), text = arguments.join(QLatin1Char(' '))] {
            return StartRemoteView(program, text);
        },
        [this](bool started) {
            if (!started)
                tell("STR_290019");
            closingSteps();
        });
}

void MonitorRoad::offerResearch() {
    tell("STR_290008");
    OrvMsgboxDlg prompt(m_window);
    // Only ResultOk goes on to the search. Cancel, Esc or the close box ends the road.
    if (prompt.exec() != OrvMsgboxDlg::ResultOk) {
        closingSteps();
        return;
    }
    listNetworks();
}

void MonitorRoad::listNetworks() {
    emit stepReached(MonitorProgressLine::Step::Searching);
    runOffWindow(
        m_steps,
        [] {
            std::list<LocalNetwork> networks;
            LocalNetworks(networks);
            return networks;
        },
        [this](const std::list<LocalNetwork>& networks) {
            // Puts the stored address's network first, so the panel's last known network is
            // searched before the others.
            m_networks = inSearchOrder(networks, m_address);
            if (m_networks.empty()) {
                tell("STR_290021");
                closingSteps();
                return;
            }
            searchNetwork(0);
        });
}

void MonitorRoad::searchNetwork(std::size_t index) {
    // Past the last network the road ends with the not-found message. linkFoundPanel reaches this
    // point with m_network + 1.
    if (index >= m_networks.size()) {
        tell("STR_290010");
        closingSteps();
        return;
    }
    // Kept so that linkFoundPanel can go on to the next network once this one's panels are used
    // up.
    m_network = index;
    runOffWindow(
        m_steps,
        [network = m_networks[index].Network] {
            std::string searched = network;
            std::list<ScanHmi> found;
            SacnEthDeviceOn(&searched, found);
            return std::vector<ScanHmi>(found.begin(), found.end());
        },
        [this](std::vector<ScanHmi> found) {
            // Replaces the previous network's finds, and the links start again at the first panel
            // found.
            m_found = std::move(found);
            linkFoundPanel(0);
        });
}

void MonitorRoad::linkFoundPanel(std::size_t index) {
    // Panels are tried one at a time, each link awaited before the next. After the last panel, the
    // search moves to the next network.
    if (index >= m_found.size()) {
        searchNetwork(m_network + 1);
        return;
    }
    runOffWindow(
        m_steps, [address = m_found[index].IPAddr, carried = m_identity] { return link(address, carried); },
        [this, index](const Identity& identity) {
            // Every tried panel's answer is kept, matching or not, and carried into the next link.
            m_identity = identity;
            // A panel never linked has no machine code to recognise it by.
            if (!identity.linked || m_storedMachineCode.empty() || identity.words.MachineCode != m_storedMachineCode) {
                linkFoundPanel(index + 1);
                return;
            }
            // The first panel whose machine code matches wins, and no further panel or network is
            // tried.
            moveRowTo(m_found[index].IPAddr);
        });
}

void MonitorRoad::moveRowTo(const std::string& address) {
    // The record is looked up again, since the model can lose the row while the search runs.
    const HMIInfo* stored = m_panels.record(m_row);
    if (!stored) {
        tell("STR_290010");
        closingSteps();
        return;
    }
    const int holder = m_panels.rowOfAddress(address);
    // A holder equal to m_row is the row itself and is moved in place.
    if (holder >= 0 && holder != m_row) {
        // Two rows for one panel would poll and monitor the same panel twice.
        tell("STR_290020");
        closingSteps();
        return;
    }
    tell("STR_29000");
    HMIInfo moved = *stored;
    moved.IPAddr = address;
    // Only the address changes; the stored machine code and MD5 value stay.
    m_panels.replace(m_row, moved);
    saveListThen(&MonitorRoad::closingSteps);
}

void MonitorRoad::closingSteps() {
    // Cancelled already: cancel has emitted finished.
    if (!m_steps)
        return;
    emit stepsOver();
    // The pause runs on an m_steps timer, so a cancel during it ends the road at once.
    QTimer::singleShot(kSettleMs, m_steps, [this] { emit finished(); });
}
