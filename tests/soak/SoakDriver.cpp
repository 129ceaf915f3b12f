// Hostile-panel soak: the real main window, driven through its widgets for a
// set time while ten simulated panels keep changing how they behave.
//
//   orv-soak MINUTES PROGRAM-FOLDER
//
// Runs only inside tests/netns-run.sh. Prints a report and exits 0 when the
// window stayed alive and responsive, the list file matches the last change,
// nothing was written where it must not be, and no thread, descriptor or
// memory was lost.

#include <CHmiMsgDlg.h>
#include <COrvMonitorDlg.h>
#include <IpAddressEdit.h>
#include <MessageBox.h>
#include <OrvMsgboxDlg.h>
#include <RemoteView.h>
#include <PanelListModel.h>
#include <StatusPoller.h>

#include <LanguageAPI.h>
#include <OrvMonitorDLL.h>
#include <SimulatedPanel.h>

#include "../NamespaceCheck.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <random>

namespace {

std::mt19937 g_random(20261212);
int randomBelow(int n) { return std::uniform_int_distribution<int>(0, n - 1)(g_random); }

// QDir::System keeps entries that are not plain files or folders, such as descriptor links to
// sockets and pipes, so every open descriptor is counted.
int countEntries(const QString& folder) { return static_cast<int>(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size()); }
int openDescriptors() { return countEntries(QStringLiteral("/proc/self/fd")); }
// Threads of ours: Qt's thread pool keeps idle threads for a while and is not counted.
int threads() {
    int count = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // A thread that ends between the listing and the open of its comm file is not counted.
        if (name.open(QIODevice::ReadOnly) && !name.readAll().startsWith("Thread (pooled)"))
            ++count;
    }
    return count;
}

// Sorted link targets of every open descriptor; report compares the end list with the start list
// to print what appeared during the soak.
QStringList descriptorTargets() {
    QStringList targets;
    for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot))
        targets << QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd);
    targets.sort();
    return targets;
}
// Reads the VmRSS line of /proc/self/status, for example "VmRSS:   81234 kB": mid(6) gives "
// 81234 kB", trimmed and split on spaces it gives "81234", returned as 81234 KB.
long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    // Returns 0 when no VmRSS line is found.
    return 0;
}

// Eleven entries with None listed twice, so a replaced panel comes back healthy in about 2 of 11
// changes.
const PanelFault kFaults[] = {PanelFault::None,        PanelFault::None,          PanelFault::Refuse,
                              PanelFault::Silent,      PanelFault::CloseAtOnce,   PanelFault::ShortHeader,
                              PanelFault::ShortBody,   PanelFault::HugeBodyLength, PanelFault::HostileNames,
                              PanelFault::SlowReply,   PanelFault::EndlessPictures};

// Owns the window and ten simulated panels, drives both from three timers inside run, and ends
// with report, which gives the exit code.
class Soak final : public QObject {
public:
    Soak(const QString& folder, int minutes) : m_folder(folder), m_minutes(minutes) {}

    int run() {
        // Qt opens what it needs for a window once (fonts, caches): let it, then
        // take the baseline with nothing of the soak running; the end is
        // measured the same way.
        {
            QTemporaryDir warmUp;
            COrvMonitorDlg window(warmUp.path());
            window.show();
            QTest::qWait(1000);
        }
        QTest::qWait(200);
        // The baseline is taken after the warm-up window is gone and 200 ms have passed; report
        // waits the same 200 ms after destroying the soak window.
        const int startThreads = threads(), startFds = openDescriptors();
        const QStringList startTargets = descriptorTargets();
        const long startKb = residentKb();
        // Hosts 30 to 39 are distinct, so none of these starts returns early and every slot holds
        // a panel from here on; report stops all ten without a null check.
        for (int n = 0; n < 10; ++n)
            restartPanel(n, PanelFault::None, 30 + n);
        m_window = std::make_unique<COrvMonitorDlg>(m_folder);
        m_window->show();
        QTimer modals, actions, panels;
        connect(&modals, &QTimer::timeout, this, &Soak::answerModal);
        connect(&actions, &QTimer::timeout, this, &Soak::act);
        connect(&panels, &QTimer::timeout, this, [this] {
            // New hosts come from 30 to 49: twenty addresses for ten panels, so collisions happen
            // and restartPanel skips them.
            restartPanel(randomBelow(10), kFaults[randomBelow(std::size(kFaults))], 30 + randomBelow(20));
        });
        // Dialogs are answered every 50 ms, an action starts every 400 ms and one panel changes
        // every 3 s.
        modals.start(50);
        actions.start(400);
        panels.start(3000);
        QElapsedTimer clock;
        clock.start();
        long peakKb = startKb;
        // Minutes are turned into milliseconds as long long; the resident size is sampled once a
        // second only to report the peak.
        while (clock.elapsed() < m_minutes * 60000LL) {
            QTest::qWait(1000);
            peakKb = std::max(peakKb, residentKb());
        }
        actions.stop();
        panels.stop();
        // Up to 1200 waits of 100 ms, two minutes, for a running action or an open dialog to
        // finish; the modals timer keeps running so it can close them.
        for (int wait = 0; wait < 1200 && (m_acting || QApplication::activeModalWidget()); ++wait)
            QTest::qWait(100);
        modals.stop();
        return report(startThreads, startFds, startTargets, startKb, peakKb);
    }

private:
    // The old panel is stopped before anything else, so if the new address turns out to be taken
    // the slot keeps a stopped panel until a later change picks it again.
    void restartPanel(int n, PanelFault fault, int host) {
        if (m_panels[n])
            m_panels[n]->stop();
        PanelConfig config;
        config.address = "10.77.0." + std::to_string(host);
        config.fault = fault;
        config.replyDelayMs = 1500;
        // For n = 3 the identity is "MC3 md53 Model V3" and the host name "Panel3".
        config.identity = "MC" + std::to_string(n) + " md5" + std::to_string(n) + " Model V" + std::to_string(n);
        config.hostName = "Panel" + std::to_string(n);
        // One picture of 1000 + n bytes, so each panel's picture has its own size.
        config.pictures = {{"screen" + std::to_string(n) + ".png", std::string(1000 + n, 'p')}};
        // Two panels cannot share an address: a taken one waits for the next change.
        for (auto& other : m_panels)
            if (other && other.get() != m_panels[n].get() && other->config().address == config.address)
                return;
        // Replacing the pointer destroys the old, already stopped panel; the change counter grows
        // only when a new panel starts.
        m_panels[n] = std::make_unique<SimulatedPanel>(config);
        m_panels[n]->start();
        ++m_panelChanges;
    }

    // A click can open a dialog that runs its own event loop while the timers keep firing;
    // m_acting and the modal check keep act from starting again inside it.
    void act() {
        if (m_acting || QApplication::activeModalWidget())
            return;
        m_acting = true;
        QTableView* table = m_window->table();
        const int rows = m_window->panelModel()->rowCount();
        // -1 when the list is empty, so the row-based cases below do nothing.
        const int row = rows > 0 ? randomBelow(rows) : -1;
        auto click = [this](int id) {
            // Buttons are found by an object name equal to their numeric id and enabled before the
            // click, so the click takes effect even where the window would have disabled the
            // button.
            auto* button = m_window->findChild<QPushButton*>(QString::number(id));
            button->setEnabled(true);
            QTest::mouseClick(button, Qt::LeftButton);
        };
        // Five equal choices; the fifth does nothing, so about one tick in five is idle.
        switch (randomBelow(5)) {
        case 0:
            if (row >= 0) {
                table->selectRow(row);
                click(COrvMonitorDlg::IdMonitor);
                ++m_monitors;
            }
            break;
        case 1:
            click(COrvMonitorDlg::IdAdd);
            ++m_adds;
            break;
        case 2:
            if (row >= 0) {
                // The signal is emitted directly for column 1 of the row instead of simulating a
                // double click on the cell.
                emit table->doubleClicked(table->model()->index(row, 1));
                ++m_edits;
            }
            break;
        case 3:
            // Deletes only while more than four rows exist, so at least four rows remain after any
            // delete the soak starts.
            if (row >= 0 && rows > 4) {
                table->selectRow(row);
                click(COrvMonitorDlg::IdDelete);
                ++m_deletes;
            }
            break;
        default:
            break;
        }
        m_acting = false;
    }

    // Answers whatever dialog is on top: a prompt gets a random button, an editor is searched,
    // cancelled or filled and confirmed.
    void answerModal() {
        QWidget* modal = QApplication::activeModalWidget();
        // m_answering is the editor this method is clicking; a nested event loop opened by that
        // click can fire the timer again, and the editor must not be answered twice.
        if (!modal || modal == m_answering)
            return;
        if (auto* prompt = qobject_cast<OrvMsgboxDlg*>(modal)) {
            // Clicks the button named "1" or "2", chosen at random.
            QTest::mouseClick(prompt->findChild<QPushButton*>(randomBelow(2) ? "1" : "2"), Qt::LeftButton);
            return;
        }
        auto* editor = qobject_cast<CHmiMsgDlg*>(modal);
        // While a search runs the editor is left alone and checked again on the next tick.
        if (!editor || editor->searchRunning())
            return;
        // An editor in m_searched has finished its search, so it is closed with Add All or Cancel
        // and forgotten.
        if (m_searched.contains(editor)) {
            m_searched.removeAll(editor);
            QTest::mouseClick(editor->findChild<QPushButton*>(QString::number(randomBelow(2) ? CHmiMsgDlg::IdAddAll : CHmiMsgDlg::IdCancel)),
                              Qt::LeftButton);
            return;
        }
        m_answering = editor;
        // Search one time in four, reject one time in four, fill in and confirm the other two.
        switch (randomBelow(4)) {
        case 0:
            m_searched << editor;
            ++m_searches;
            QTest::mouseClick(editor->findChild<QPushButton*>(QString::number(CHmiMsgDlg::IdSearch)), Qt::LeftButton);
            break;
        case 1:
            editor->reject();
            break;
        default:
            // The address uses the same hosts 30 to 49 as the panels, so edited rows often point
            // at a running panel.
            editor->findChild<IpAddressEdit*>("1002")->setFields({10, 77, 0, 30 + randomBelow(20)});
            editor->findChild<QLineEdit*>("1004")->setText(QStringLiteral("soak %1").arg(randomBelow(100)));
            QTest::mouseClick(editor->findChild<QPushButton*>(QString::number(CHmiMsgDlg::IdOk)), Qt::LeftButton);
            break;
        }
        m_answering = nullptr;
    }

    bool listFileMatchesWindow() {
        std::string path = (m_folder + "/HMIInfo.xml").toStdString();
        std::list<HMIInfo> stored;
        // Fails on a load result other than 1 or a different record count; records are then
        // compared in order on address, remark, machine code and md5.
        if (LoadHMIInfoFromXml(&path, stored) != 1 || stored.size() != m_window->panels().size())
            return false;
        auto shown = m_window->panels().begin();
        for (const HMIInfo& record : stored) {
            if (record.IPAddr != shown->IPAddr || record.Remarks != shown->Remarks ||
                record.MachineCode != shown->MachineCode || record.MD5Value != shown->MD5Value)
                return false;
            ++shown;
        }
        return true;
    }

    // Files only where the program may write: its list, Version.INI and the
    // picture folders and scratch files of the temporary directory.
    QStringList strayFiles() {
        // Temporary-directory entries are recorded relative to it, program-folder entries with
        // their full path.
        QStringList stray;
        const QString temporary = QDir::tempPath();
        QDirIterator files(temporary, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = QDir(temporary).relativeFilePath(files.next());
            // A picture must sit exactly two levels down in an img folder:
            // "md5abc/img/screen3.png" has two slashes and passes, "md5abc/img/sub/x.png" has
            // three and is stray.
            const bool picture = file.contains(QLatin1String("/img/")) && file.count('/') == 2;
            if (!picture && file != QLatin1String("_temp.svg") && file != QLatin1String("Telvane-args.txt") &&
                !file.startsWith(QLatin1String("runtime-")))
                stray << file;
        }
        // Only files at the top of the program folder are checked; subfolders are not listed.
        for (const QString& file : QDir(m_folder).entryList(QDir::Files | QDir::Hidden))
            if (file != QLatin1String("HMIInfo.xml") && file != QLatin1String("Version.INI"))
                stray << m_folder + '/' + file;
        return stray;
    }

    int report(int startThreads, int startFds, const QStringList& startTargets, long startKb, long peakKb) {
        // Alive and responsive: the window's thread still answers promptly.
        bool responsive = false;
        // The zero-delay call can run only if the window's thread returns to its event loop within
        // the 200 ms wait.
        QTimer::singleShot(0, this, [&responsive] { responsive = true; });
        QTest::qWait(200);
        // The poller, the remote view and all panels are stopped before measuring, and 500 ms pass
        // so their work can end.
        m_window->poller()->StopPoller();
        EndRunningRemoteView();
        for (auto& panel : m_panels)
            panel->stop();
        QTest::qWait(500);
        // The list and the row count are read while the window still exists, because both come
        // from it.
        const bool listOk = listFileMatchesWindow();
        const QStringList stray = strayFiles();
        const int rows = m_window->panelModel()->rowCount();
        // The window is destroyed and 200 ms pass before the end measurement, matching how the
        // baseline was taken.
        m_window.reset();
        QTest::qWait(200);
        const int endThreads = threads(), endFds = openDescriptors();
        const long endKb = residentKb();
        std::printf("soak: %d min, %d panel changes, %d monitors, %d adds, %d edits, %d deletes, %d searches, "
                    "%d rows at the end\n",
                    m_minutes, m_panelChanges, m_monitors, m_adds, m_edits, m_deletes, m_searches,
                    rows);
        std::printf("soak: responsive %s, list file matches %s, stray files %lld\n", responsive ? "yes" : "NO",
                    listOk ? "yes" : "NO", static_cast<long long>(stray.size()));
        for (const QString& file : stray)
            std::printf("soak:   stray %s\n", qPrintable(file));
        std::printf("soak: threads %d -> %d, descriptors %d -> %d, RSS %ld -> %ld KB (peak %ld KB)\n", startThreads,
                    endThreads, startFds, endFds, startKb, endKb, peakKb);
        // Descriptors opened during the soak are only printed; they do not change the exit code.
        for (const QString& target : descriptorTargets())
            if (!startTargets.contains(target))
                std::printf("soak:   descriptor opened during the soak: %s\n", qPrintable(target));
        // Threads or descriptors above the start fail the run; resident size fails only above
        // twice the start plus 20000 KB, for example above 180000 KB from a start of 80000 KB.
        const bool leaks = endThreads > startThreads || endFds > startFds || endKb > startKb * 2 + 20000;
        return responsive && listOk && stray.isEmpty() && !leaks ? 0 : 1;
    }

    QString m_folder;
    int m_minutes;
    std::unique_ptr<COrvMonitorDlg> m_window;
    std::unique_ptr<SimulatedPanel> m_panels[10];
    QList<QWidget*> m_searched;
    QWidget* m_answering = nullptr;
    bool m_acting = false;
    int m_panelChanges = 0, m_monitors = 0, m_adds = 0, m_edits = 0, m_deletes = 0, m_searches = 0;
};

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, since the platform is chosen when the application starts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Wrong arguments or a run outside the private test network exit with 2 before any panel
    // starts.
    if (argc != 3 || !insidePrivateTestNetwork()) {
        std::fprintf(stderr, "usage: netns-run.sh orv-soak MINUTES PROGRAM-FOLDER\n");
        return 2;
    }
    if (LA_Open() == 0)
        return 2;
    MessageBox::setAnswering(true);
    // A MINUTES argument that is not a number becomes 0, so the timed loop ends at once and the
    // report still runs.
    const int result = Soak(QString::fromLocal8Bit(argv[2]), std::atoi(argv[1])).run();
    LA_Close();
    return result;
}
