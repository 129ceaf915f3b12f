// The Monitor command: identity, list file, pictures, remote view, re-search.

#include "AppTestSupport.h"
#include "AppTests.h"

#include <COrvMonitorDlg.h>
#include <PanelListModel.h>
#include <MessageBox.h>
#include <OrvMsgboxDlg.h>
#include <PanelMismatchPrompt.h>
#include <RemoteView.h>
#include <StatusPoller.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <optional>

namespace {

// Declared ahead so that MonitorRun can use it; it is defined after the struct.
std::shared_ptr<bool> answerPromptWith(const char* buttonId);

// Holds a program folder and the main window opened on it; members are destroyed in reverse order,
// so the window goes before the folder.
struct MonitorRun {
    ProgramFolderFixture folder;
    std::unique_ptr<COrvMonitorDlg> window;

    // Callers write the list and start their panels before calling open, so the window starts on a
    // folder that is already complete.
    void open() {
        window = std::make_unique<COrvMonitorDlg>(folder.path());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Picks the row and clicks Monitor as the operator does; does not wait.
    void clickMonitor(int row) {
        pickRow(*window, row);
        auto* monitor = buttonOf(window.get(), COrvMonitorDlg::IdMonitor);
        QVERIFY(monitor->isEnabled());
        QTest::mouseClick(monitor, Qt::LeftButton);
        QVERIFY(window->commandRunning());
    }
    // Waits up to 20 s for the command to end, so the caller's checks see its final result.
    void monitorRow(int row) {
        clickMonitor(row);
        QTRY_VERIFY_WITH_TIMEOUT(!window->commandRunning(), 20000);
    }
    // Monitor on a row whose panel cannot be linked; the re-search prompt is
    // answered with the button of that id.
    void monitorWithPromptAnswer(int row, const char* buttonId) {
        // The answer is armed before Monitor is clicked so the prompt is handled as soon as it
        // opens; the flag proves that it opened.
        auto answered = answerPromptWith(buttonId);
        monitorRow(row);
        QVERIFY(*answered);
    }
    // The viewer writes its arguments to this file in the temporary folder; if the file is absent,
    // no viewer was started.
    QString argumentsFile() const { return folder.temporary() + "/Telvane-args.txt"; }
    // Returns one argument per line, or an empty list when the file cannot be opened, which the
    // QTRY waits treat as not yet written.
    QStringList remoteViewArguments() const {
        QFile file(argumentsFile());
        // Text mode: the viewer ends its lines as its platform does.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

// Answers the re-search prompt with the button of that id once it opens.
std::shared_ptr<bool> answerPromptWith(const char* buttonId) {
    // The lambda copies the pointer, not the text, so the caller's string must outlive the wait;
    // every caller here passes a literal.
    return whenModalOpens<OrvMsgboxDlg>([buttonId](OrvMsgboxDlg* prompt) {
        QTest::mouseClick(prompt->findChild<QPushButton*>(buttonId), Qt::LeftButton);
    });
}

// Builds a config at panelAddress(n) with the given identity line; the other fields keep their
// defaults.
PanelConfig panelWithIdentity(int n, const std::string& identity) {
    PanelConfig config;
    config.address = panelAddress(n);
    config.identity = identity;
    return config;
}

} // namespace

void MonitorTest::init() {
    MessageBox::clearShown();
}

void MonitorTest::cleanup() {
    // EndRunningRemoteView ends only the first matching process, as
    // endRunningRemoteViewEndsOnlyTheFirst shows, so it is called again every 50 ms until no
    // viewer is left.
    while (AppTestPlatform::firstProcessNamed(remoteViewExecutableName()))
        EndRunningRemoteView(), QTest::qWait(50);
    QTRY_VERIFY(noWindowLeft());
}

// The identity's four words become the record's machine code and MD5 and the viewer's first two
// arguments; next come the address, a port, the picture folder and the remark split into words,
// seven in all.
void MonitorTest::linkedPanelStartsTheRemoteView() {
    MonitorRun run;
    PanelConfig config = panelWithIdentity(0, "MC01 md5abc W2 W3");
    config.pictures = {{"screen.png", "png bytes"}};
    run.folder.startPanel(config);
    run.folder.writeList({{panelAddress(9), "other"}, {panelAddress(0), "line one"}});
    run.open();
    run.monitorRow(1);

    // Row 1 is the second record, the one at panelAddress(0); row 0 is the other entry.
    const auto& record = *std::next(run.window->panels().begin());
    QCOMPARE(record.MachineCode, std::string("MC01"));
    QCOMPARE(record.MD5Value, std::string("md5abc"));
    QTRY_VERIFY(run.folder.readFile("HMIInfo.xml").contains("MachineCode=\"MC01\""));
    // Pictures land under img in a folder named after the MD5 word.
    QVERIFY(QFile::exists(run.folder.temporary() + "/md5abc/img/screen.png"));
    // The picture folder as the platform writes it.
    const QString pictures = QDir::toNativeSeparators(run.folder.temporary() + "/md5abc");
    QTRY_COMPARE(run.remoteViewArguments(), QStringList({"W2", "W3", "10.77.0.30", "9001", pictures, "line", "one"}));
    QVERIFY(MessageBox::shownKeys().isEmpty());
    QVERIFY(run.window->findChild<QPushButton*>("1002")->isEnabled());
    QVERIFY(run.window->poller()->timerActive());
    // Not the button after Monitor: Enter must not ask to delete.
    QCOMPARE(run.window->focusWidget(), run.window->table());

    // A second Monitor ends the first remote view before starting another.
    const std::optional<qint64> first = AppTestPlatform::firstProcessNamed(remoteViewExecutableName());
    QVERIFY(first);
    // Removing the arguments file lets the wait below tell the second viewer's file from the first
    // one's.
    QFile::remove(run.argumentsFile());
    run.monitorRow(1);
    QTRY_VERIFY(!run.remoteViewArguments().isEmpty());
    // The first viewer's process must be gone once the second has written its arguments.
    QTRY_VERIFY(!AppTestPlatform::processRunning(*first));
}

// With an empty remark the address stands in for it as the last argument: six arguments instead of
// seven.
void MonitorTest::remarkFallsBackToTheAddress() {
    MonitorRun run;
    run.folder.startPanel(panelWithIdentity(1, "MC md5empty a b"));
    run.folder.writeList({{panelAddress(1), ""}});
    run.open();
    run.monitorRow(0);
    QTRY_COMPARE(run.remoteViewArguments().value(5), QStringLiteral("10.77.0.31"));
    QCOMPARE(run.remoteViewArguments().size(), 6);
}

// Status 0 must stop the command after the status check: a single message key, no request with the
// command number checked below, and the window ready for use again.
void MonitorTest::zeroStatusIsNotLinked() {
    MonitorRun run;
    PanelConfig config = panelWithIdentity(2, "MC md5 a b");
    config.status = 0;
    SimulatedPanel& panel = run.folder.startPanel(config);
    run.folder.writeList({{panelAddress(2), "zero"}});
    run.open();
    run.monitorRow(0);
    QCOMPARE(MessageBox::shownKeys(), QStringList{"STR_290007"});
    for (const LoggedRequest& request : panel.requests())
        QVERIFY(request.command != 16);
    QVERIFY(run.window->findChild<QPushButton*>("1002")->isEnabled());
    QVERIFY(run.window->poller()->timerActive());
}

// With a three-word identity the stored record must stay as it was, both in memory and on disk,
// one message key is shown, and no viewer starts.
void MonitorTest::emptyMd5KeepsTheRecord() {
    MonitorRun run;
    run.folder.startPanel(panelWithIdentity(3, "only three words"));
    run.folder.writeFile("HMIInfo.xml", "<MonitorSet><HmiSet IPAddr=\"10.77.0.33\" MachineCode=\"KEEP\" "
                                        "MD5Value=\"old\" Remarks=\"r\"/></MonitorSet>");
    const QByteArray before = run.folder.readFile("HMIInfo.xml");
    run.open();
    run.monitorRow(0);
    QCOMPARE(MessageBox::shownKeys(), QStringList{"STR_290011"});
    QCOMPARE(run.window->panels().front().MachineCode, std::string("KEEP"));
    // Waits for any save to finish before comparing, so a late write would show up as a
    // difference.
    QTRY_VERIFY(!run.window->panelModel()->saving());
    QCOMPARE(run.folder.readFile("HMIInfo.xml"), before);
    QVERIFY(!QFile::exists(run.argumentsFile()));
}

// Three panels answer the search: one closes at once, one has another machine code, and one
// reports MC7, the stored machine code; the row takes that panel's address in the table, in memory
// and in the file, and no viewer starts.
void MonitorTest::researchMovesThePanel() {
    MonitorRun run;
    run.folder.startPanel(panelWithIdentity(4, "OTHER md5x a b"));
    run.folder.startPanel(panelWithIdentity(6, "MC7 md5y a b"));
    PanelConfig broken;
    broken.address = panelAddress(5);
    broken.fault = PanelFault::CloseAtOnce;
    run.folder.startPanel(broken);
    run.folder.writeFile("HMIInfo.xml", "<MonitorSet><HmiSet IPAddr=\"10.77.0.49\" MachineCode=\"MC7\" "
                                        "MD5Value=\"m\" Remarks=\"moved\"/></MonitorSet>");
    run.open();
    run.monitorWithPromptAnswer(0, "1");
    QCOMPARE(MessageBox::shownKeys(), (QStringList{"STR_290008", "STR_29000"}));
    QCOMPARE(cellText(*run.window, 0, 2), QStringLiteral("10.77.0.36"));
    QTRY_VERIFY(run.folder.readFile("HMIInfo.xml").contains("IPAddr=\"10.77.0.36\""));
    QCOMPARE(run.window->panels().front().IPAddr, std::string("10.77.0.36"));
    QVERIFY(!QFile::exists(run.argumentsFile()));
}

// The only panel found has another identity, so the second message key reports no match and the
// list file is left unchanged.
void MonitorTest::researchFindsNoMatch() {
    MonitorRun run;
    run.folder.startPanel(panelWithIdentity(4, "OTHER md5x a b"));
    run.folder.writeList({{panelAddress(19), "never linked"}});
    const QByteArray before = run.folder.readFile("HMIInfo.xml");
    run.open();
    run.monitorWithPromptAnswer(0, "1");
    QCOMPARE(MessageBox::shownKeys(), (QStringList{"STR_290008", "STR_290010"}));
    QCOMPARE(run.folder.readFile("HMIInfo.xml"), before);
}

// Button "2" declines the re-search: only the first message key is shown and no connection reaches
// the panel.
void MonitorTest::researchPromptCancelled() {
    MonitorRun run;
    SimulatedPanel& panel = run.folder.startPanel(panelWithIdentity(4, "MC md5 a b"));
    run.folder.writeList({{panelAddress(19), "gone"}});
    run.open();
    run.monitorWithPromptAnswer(0, "2");
    QCOMPARE(MessageBox::shownKeys(), QStringList{"STR_290008"});
    QCOMPARE(panel.connections(), 0);
    QVERIFY(run.window->findChild<QPushButton*>("1002")->isEnabled());
}

// The stored address lies on a second network, and the search must look there too to find the
// panel that moved within it.
void MonitorTest::researchSearchesTheStoredNetworkFirst() {
#ifdef Q_OS_WIN
    QSKIP("the second network is made with ip, which a Windows program cannot run");
#endif
    MonitorRun run;
    SecondNetwork second;
    QVERIFY(second.ready());
    // Last seen on the second network, which the default search does not cover.
    PanelConfig moved = panelWithIdentity(0, "MC88 md5z a b");
    // Replaces the address from panelWithIdentity with one on the second network.
    moved.address = "10.88.0.36";
    run.folder.startPanel(moved);
    run.folder.writeFile("HMIInfo.xml", "<MonitorSet><HmiSet IPAddr=\"10.88.0.9\" MachineCode=\"MC88\" "
                                        "MD5Value=\"m\" Remarks=\"far\"/></MonitorSet>");
    run.open();
    run.monitorWithPromptAnswer(0, "1");
    QCOMPARE(MessageBox::shownKeys(), (QStringList{"STR_290008", "STR_29000"}));
    QCOMPARE(run.window->panels().front().IPAddr, std::string("10.88.0.36"));
}

void MonitorTest::promptAnswers_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("enter") << int(Qt::Key_Return) << 1;
    QTest::newRow("escape") << int(Qt::Key_Escape) << 2;
}

void MonitorTest::promptAnswers() {
    QFETCH(int, key);
    QFETCH(int, result);
    OrvMsgboxDlg prompt;
    // The key is sent from a zero-delay timer so that it arrives after exec has started its event
    // loop.
    QTimer::singleShot(0, &prompt, [&prompt, key] { QTest::keyClick(&prompt, Qt::Key(key)); });
    QCOMPARE(prompt.exec(), result);
    OrvMsgboxDlg closed;
    // Closing the prompt gives 2, the same result as Escape.
    QTimer::singleShot(0, &closed, [&closed] { closed.close(); });
    QCOMPARE(closed.exec(), 2);
    saveScreenshot(&prompt, QStringLiteral("research-prompt"));
}

// Starts two processes under the viewer's exact name and one under its lower-case name;
// EndRunningRemoteView must end only the one with the lower id and leave the other two running.
void MonitorTest::endRunningRemoteViewEndsOnlyTheFirst() {
#ifdef Q_OS_WIN
    QSKIP("POSIX names only: Windows matches a name without regard to case, in its process snapshot's order; "
          "windows_platform_tests checks that half");
#endif
    ProgramFolderFixture folder;
    QDir root(folder.path());
    for (const char* sub : {"a", "b", "c"})
        root.mkdir(sub);
    // Copies of sleep under the viewer's name give processes that match by name and run for 30
    // seconds.
    QFile::copy("/bin/sleep", folder.path() + "/a/" + remoteViewExecutableName());
    QFile::copy("/bin/sleep", folder.path() + "/b/" + remoteViewExecutableName());
    QFile::copy("/bin/sleep", folder.path() + "/c/" + remoteViewExecutableName().toLower());
    QProcess first, second, lowercase;
    first.start(folder.path() + "/a/" + remoteViewExecutableName(), {"30"});
    QVERIFY(first.waitForStarted());
    second.start(folder.path() + "/b/" + remoteViewExecutableName(), {"30"});
    lowercase.start(folder.path() + "/c/" + remoteViewExecutableName().toLower(), {"30"});
    QVERIFY(second.waitForStarted() && lowercase.waitForStarted());
    // The test expects the process with the lower id to be the one that is ended.
    const bool firstIsLower = first.processId() < second.processId();
    EndRunningRemoteView();
    QProcess& ended = firstIsLower ? first : second;
    QProcess& kept = firstIsLower ? second : first;
    QVERIFY(ended.waitForFinished(3000));
    QCOMPARE(kept.state(), QProcess::Running);
    QCOMPARE(lowercase.state(), QProcess::Running);
    // Kills whatever is left so that no process outlives the test.
    for (QProcess* process : {&first, &second, &lowercase}) {
        process->kill();
        process->waitForFinished();
    }
}

// Three answers to the mismatch prompt: 1032 searches for MC7 and moves the row, 1033 takes the
// panel that answered and starts the viewer, and 2 leaves the row as it was stored.
void MonitorTest::anotherPanelAnswers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("machineCode");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("viewerStarted");
    QTest::newRow("search for the stored panel")
        << "1032" << "10.77.0.36" << "MC7" << QStringList{"STR_29000"} << false;
    QTest::newRow("monitor the panel that answered") << "1033" << "10.77.0.30" << "MC-NEW" << QStringList() << true;
    QTest::newRow("cancel") << "2" << "10.77.0.30" << "MC7" << QStringList() << false;
}

// MC-NEW holds the row's address while MC7 answers at another one; the callback records the label
// text, the list file and any viewer output at the moment the prompt is asked, then clicks the
// row's button.
void MonitorTest::anotherPanelAnswers() {
    QFETCH(QString, button);
    QFETCH(QString, address);
    QFETCH(QString, machineCode);
    QFETCH(QStringList, keys);
    QFETCH(bool, viewerStarted);
    MonitorRun run;
    // The lease moved: another machine now has the row's address, and the row's machine is elsewhere.
    PanelConfig other = panelWithIdentity(0, "MC-NEW md5new M V");
    other.pictures = {{"screen.png", "png bytes"}};
    run.folder.startPanel(other);
    run.folder.startPanel(panelWithIdentity(6, "MC7 md5y a b"));
    run.folder.writeFile("HMIInfo.xml", "<MonitorSet><HmiSet IPAddr=\"10.77.0.30\" MachineCode=\"MC7\" "
                                        "MD5Value=\"m\" Remarks=\"press\"/></MonitorSet>");
    const QByteArray before = run.folder.readFile("HMIInfo.xml");
    run.open();
    QString shownText;
    QByteArray listWhileAsked;
    // Starts as true so that a prompt which never opens cannot pass the check below.
    bool viewerWhileAsked = true;
    auto answered = whenModalOpens<PanelMismatchPrompt>([&](PanelMismatchPrompt* prompt) {
        shownText = prompt->findChild<QLabel*>(QString::number(PanelMismatchPrompt::IdText))->text();
        listWhileAsked = run.folder.readFile("HMIInfo.xml");
        viewerWhileAsked = QFile::exists(run.argumentsFile()) || QFile::exists(run.folder.temporary() + "/md5new");
        QTest::mouseClick(prompt->findChild<QPushButton*>(button), Qt::LeftButton);
    });
    run.monitorRow(0);
    QVERIFY(*answered);
    // Nothing stored, fetched or started while the operator was asked.
    QVERIFY2(shownText.contains("MC7") && shownText.contains("MC-NEW"), qPrintable(shownText));
    QCOMPARE(listWhileAsked, before);
    QVERIFY(!viewerWhileAsked);

    QCOMPARE(MessageBox::shownKeys(), keys);
    QCOMPARE(QString::fromStdString(run.window->panels().front().IPAddr), address);
    QCOMPARE(QString::fromStdString(run.window->panels().front().MachineCode), machineCode);
    // Checked with QTRY because the list may be saved after the command has ended.
    QTRY_VERIFY(run.folder.readFile("HMIInfo.xml").contains(("MachineCode=\"" + machineCode + "\"").toUtf8()));
    QTRY_VERIFY(run.folder.readFile("HMIInfo.xml").contains(("IPAddr=\"" + address + "\"").toUtf8()));
    if (viewerStarted)
        QTRY_VERIFY(!run.remoteViewArguments().isEmpty());
    else
        QVERIFY(!QFile::exists(run.argumentsFile()));
    // MC-NEW's picture is fetched only on the row that starts the viewer.
    QCOMPARE(QFile::exists(run.folder.temporary() + "/md5new/img/screen.png"), viewerStarted);
}
