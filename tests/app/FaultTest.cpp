// Faults of the window's rules, each mended: failed saves are told, cancelled
// edits write nothing, the panel limit counts only new panels, identities that
// describe another panel or could pass as options are refused, failures to
// start are told, the focus returns to the table, the poller stays stopped.

#include "AppTestSupport.h"
#include "AppTests.h"
#include "SmallFileSystem.h"

#include <CHmiMsgDlg.h>
#include <COrvMonitorDlg.h>
#include <IpAddressEdit.h>
#include <MessageBox.h>
#include <OrvMsgboxDlg.h>
#include <RemoteView.h>
#include <StatusPoller.h>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <optional>

namespace {

PanelConfig panelWithIdentity(int n, const std::string& identity) {
    PanelConfig config;
    config.address = panelAddress(n);
    config.hostName = "P" + std::to_string(n);
    config.identity = identity;
    return config;
}

QByteArray listWith(const QByteArray& records) {
    return "<MonitorSet>" + records + "</MonitorSet>";
}

QByteArray record(const char* address, const char* machineCode, const char* md5, const char* remarks) {
    return QByteArray("<HmiSet IPAddr=\"") + address + "\" MachineCode=\"" + machineCode + "\" MD5Value=\"" + md5 +
           "\" Remarks=\"" + remarks + "\"/>";
}

void clickMonitorAndWait(COrvMonitorDlg& window, int row) {
    pickRow(window, row);
    auto* monitor = buttonOf(&window, COrvMonitorDlg::IdMonitor);
    QVERIFY(monitor->isEnabled());
    QTest::mouseClick(monitor, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->isEnabled(), 30000);
}

std::unique_ptr<COrvMonitorDlg> openWindow(const ProgramFolderFixture& folder) {
    auto window = std::make_unique<COrvMonitorDlg>(folder.path());
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

} // namespace

void FaultTest::init() {
    MessageBox::clearShown();
}

void FaultTest::cleanup() {
    EndRunningRemoteView();
    QTRY_VERIFY(noWindowLeft());
}

void FaultTest::failedSaveIsReported_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("read-only") << "read-only";
    QTest::newRow("folder in its place") << "folder";
#ifdef Q_OS_WIN
    // Windows keeps a file that another program holds open without sharing from being replaced.
    QTest::newRow("held open without sharing") << "held";
#endif
}

void FaultTest::failedSaveIsReported() {
    QFETCH(QString, obstacle);
    ProgramFolderFixture folder;
    // The program folder on a file system of its own, made read-only later.
    std::optional<SmallFileSystem> small;
    if (obstacle == "read-only") {
        small.emplace(folder.path(), "size=256k");
        QVERIFY2(small->mounted(), "needs netns-run.sh");
        QDir(folder.path()).mkdir(QStringLiteral("tmp"));
    }
    folder.writeList({{panelAddress(19), "first"}, {panelAddress(18), "second"}});
    auto window = openWindow(folder);
    QVERIFY(window);
    const QString list = folder.path() + "/HMIInfo.xml";
    std::shared_ptr<void> held;
    if (obstacle == "read-only")
        QVERIFY(small->makeReadOnly());
    if (obstacle == "folder")
        QVERIFY(QFile::remove(list) && QDir().mkdir(list));
    if (obstacle == "held")
        QVERIFY(held = AppTestPlatform::holdOpenWithoutSharing(list));
    pickRow(*window, 0);
    QTest::mouseClick(buttonOf(window.get(), COrvMonitorDlg::IdDelete), Qt::LeftButton);
    QTRY_COMPARE(MessageBox::shownKeys(), (QStringList{"STR_290006", "STR_290016"}));
    // The table shows what the operator did.
    QCOMPARE(window->table()->model()->rowCount(), 1);
    QCOMPARE(cellText(*window, 0, 1), QStringLiteral("second"));
    window.reset();
}

void FaultTest::cancelledEditWritesNothing() {
    ProgramFolderFixture folder;
    const QByteArray written = listWith(record("10.77.0.49", "MC", "m", "old"));
    folder.writeFile("HMIInfo.xml", written);
    auto window = openWindow(folder);
    QVERIFY(window);
    auto ran = whenModalOpens<CHmiMsgDlg>([](CHmiMsgDlg* editor) { editor->reject(); });
    doubleClickCell(window->table(), 0, 1);
    QTRY_VERIFY(*ran);
    QTest::qWait(300);
    QCOMPARE(folder.readFile("HMIInfo.xml"), written);
}

void FaultTest::panelLimitCountsOnlyNewPanels_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("ok for one new panel") << int(CHmiMsgDlg::IdOk) << 7;
    QTest::newRow("add all") << int(CHmiMsgDlg::IdAddAll) << 7;
}

void FaultTest::panelLimitCountsOnlyNewPanels() {
    QFETCH(int, button);
    QFETCH(int, rowsAfter);
    ProgramFolderFixture folder;
    for (int n = 0; n < 5; ++n)
        folder.startPanel(panelWithIdentity(n, "MC" + std::to_string(n) + " md5" + std::to_string(n) + " a b"));
    // Six rows; the search finds five panels, four of them listed.
    folder.writeList({{panelAddress(0), "0"},
                      {panelAddress(1), "1"},
                      {panelAddress(2), "2"},
                      {panelAddress(3), "3"},
                      {panelAddress(18), "a"},
                      {panelAddress(19), "b"}});
    auto window = openWindow(folder);
    QVERIFY(window);
    auto ran = whenModalOpens<CHmiMsgDlg>([button](CHmiMsgDlg* editor) {
        QTest::mouseClick(buttonOf(editor, CHmiMsgDlg::IdSearch), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!editor->searchRunning(), 30000);
        editor->findChild<IpAddressEdit*>("1002")->setFields({10, 77, 0, 34});
        QTest::mouseClick(buttonOf(editor, button), Qt::LeftButton);
        // A refused dialog stays open: close it, so the test goes on.
        QTimer::singleShot(3000, editor, [editor] { editor->reject(); });
    });
    QTest::mouseClick(buttonOf(window.get(), COrvMonitorDlg::IdAdd), Qt::LeftButton);
    QTRY_VERIFY(*ran);
    QVERIFY(!MessageBox::shownKeys().contains("STR_290005"));
    QCOMPARE(window->table()->model()->rowCount(), rowsAfter);
    QCOMPARE(cellText(*window, 6, 2), QStringLiteral("10.77.0.34"));
}

void FaultTest::addressChangeWithoutLinkClearsIdentity() {
    ProgramFolderFixture folder;
    folder.writeFile("HMIInfo.xml", listWith(record("10.77.0.49", "MC", "m", "old")));
    auto window = openWindow(folder);
    QVERIFY(window);
    auto ran = whenModalOpens<CHmiMsgDlg>([](CHmiMsgDlg* editor) {
        editor->findChild<IpAddressEdit*>("1002")->setFields({10, 77, 0, 48});
        QTest::mouseClick(buttonOf(editor, CHmiMsgDlg::IdOk), Qt::LeftButton);
    });
    doubleClickCell(window->table(), 0, 2);
    QTRY_VERIFY(*ran);
    QTRY_COMPARE(window->panels().front().IPAddr, std::string("10.77.0.48"));
    // The stored identity describes the panel at the old address.
    QCOMPARE(window->panels().front().MachineCode, std::string());
    QCOMPARE(window->panels().front().MD5Value, std::string());
    QTRY_VERIFY(folder.readFile("HMIInfo.xml").contains("MachineCode=\"\""));
}

void FaultTest::researchRefusesAnotherRowsAddress() {
    ProgramFolderFixture folder;
    folder.startPanel(panelWithIdentity(6, "MC7 md5y a b"));
    folder.writeFile("HMIInfo.xml", listWith(record("10.77.0.49", "MC7", "m", "moved") +
                                             record("10.77.0.36", "", "", "already there")));
    auto window = openWindow(folder);
    QVERIFY(window);
    auto ran = whenModalOpens<OrvMsgboxDlg>(
        [](OrvMsgboxDlg* prompt) { QTest::mouseClick(buttonOf(prompt, OrvMsgboxDlg::IdOk), Qt::LeftButton); });
    clickMonitorAndWait(*window, 0);
    QVERIFY(*ran);
    QCOMPARE(MessageBox::shownKeys(), (QStringList{"STR_290008", "STR_290020"}));
    QCOMPARE(cellText(*window, 0, 2), QStringLiteral("10.77.0.49"));
    QCOMPARE(window->panels().front().IPAddr, std::string("10.77.0.49"));
}

void FaultTest::unsafeIdentityIsRefused_data() {
    QTest::addColumn<QString>("identity");
    QTest::newRow("folder outside, options") << "MC66 ../../../etc -geometry --help";
    QTest::newRow("parent folder") << "MC66 .. model v1";
    QTest::newRow("machine code as option") << "-MC66 md5 model v1";
    QTest::newRow("viewer word as option") << "MC66 md5 --help v1";
}

void FaultTest::unsafeIdentityIsRefused() {
    QFETCH(QString, identity);
    ProgramFolderFixture folder;
    PanelConfig config = panelWithIdentity(0, identity.toStdString());
    config.pictures = {{"screen.png", "png bytes"}};
    folder.startPanel(config);
    folder.writeList({{panelAddress(0), "hostile"}});
    const QByteArray before = folder.readFile("HMIInfo.xml");
    auto window = openWindow(folder);
    QVERIFY(window);
    clickMonitorAndWait(*window, 0);
    QCOMPARE(MessageBox::shownKeys(), QStringList{"STR_290017"});
    QTest::qWait(300);
    QCOMPARE(folder.readFile("HMIInfo.xml"), before);
    QCOMPARE(window->panels().front().MachineCode, std::string());
    QVERIFY(!QFile::exists(folder.temporary() + "/Telvane-args.txt"));
    QCOMPARE(QDir(folder.temporary()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void FaultTest::failuresToStartAreReported_data() {
    QTest::addColumn<bool>("viewerMissing");
    QTest::addColumn<QString>("key");
    QTest::newRow("viewer cannot start") << true << "STR_290019";
    QTest::newRow("pictures cannot be saved") << false << "STR_290018";
}

void FaultTest::failuresToStartAreReported() {
    QFETCH(bool, viewerMissing);
    QFETCH(QString, key);
    ProgramFolderFixture folder;
    PanelConfig config = panelWithIdentity(0, "MC1 md5ok model v1");
    config.pictures = {{"screen.png", "png bytes"}};
    folder.startPanel(config);
    folder.writeList({{panelAddress(0), "panel"}});
    // A temporary folder where nothing can be saved: on a read-only file system of its own; on Windows, which
    // mounts none, a file where the folder should be.
    const QString unwritable = folder.path() + "/unwritable";
#ifdef Q_OS_WIN
    folder.writeFile(QStringLiteral("unwritable"), "a file");
#else
    SmallFileSystem readOnly(unwritable, "size=64k");
    QVERIFY2(readOnly.mounted() && readOnly.makeReadOnly(), "needs netns-run.sh");
#endif
    std::optional<TemporaryDirectoryRedirect> temporary;
    if (viewerMissing)
        folder.removeRemoteView();
    else
        temporary.emplace(unwritable);
    auto window = openWindow(folder);
    QVERIFY(window);
    clickMonitorAndWait(*window, 0);
    QCOMPARE(MessageBox::shownKeys(), QStringList{key});
}

void FaultTest::focusReturnsToTheTable() {
    ProgramFolderFixture folder;
    folder.startPanel(panelWithIdentity(0, "MC1 md5focus model v1"));
    folder.writeList({{panelAddress(0), "panel"}});
    auto window = openWindow(folder);
    QVERIFY(window);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    clickMonitorAndWait(*window, 0);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->table()));
}

void FaultTest::pollerStaysStoppedDuringTheRoad() {
    ProgramFolderFixture folder;
    folder.writeList({{panelAddress(0), "monitored"}, {panelAddress(1), "slow"}});
    auto window = openWindow(folder);
    QVERIFY(window);
    folder.startPanel(panelWithIdentity(0, "MC1 md5poll model v1"));
    PanelConfig slow = panelWithIdentity(1, "MC2 md5slow model v2");
    slow.fault = PanelFault::SlowReply;
    slow.replyDelayMs = 600;
    SimulatedPanel& slowPanel = folder.startPanel(slow);
    auto* monitor = buttonOf(window.get(), COrvMonitorDlg::IdMonitor);
    bool restartedDuringRoad = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        restartedDuringRoad = restartedDuringRoad || (!monitor->isEnabled() && window->poller()->timerActive());
    });
    check.start(5);
    pickRow(*window, 0);
    window->poller()->startPass();
    QTRY_VERIFY(!slowPanel.requests().empty());
    // The pass ends within Monitor's grace.
    clickMonitorAndWait(*window, 0);
    QVERIFY(!restartedDuringRoad);
    QVERIFY(window->poller()->timerActive());
}
