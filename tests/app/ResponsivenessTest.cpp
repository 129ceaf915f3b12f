// The window keeps answering while a command waits for a slow or silent
// panel, and input made meanwhile is dropped, not carried out afterwards.

#include "AppTestSupport.h"
#include "AppTests.h"

#include <CHmiMsgDlg.h>
#include <COrvMonitorDlg.h>
#include <MessageBox.h>
#include <RemoteView.h>
#include <StatusPoller.h>

#include <QPushButton>
#include <QTableWidget>

#include <variant>

namespace {

// Far below the shortest library call of these roads (over a second each),
// far above a busy machine's scheduling noise.
constexpr qint64 kLongestAllowedGapMs = 250;

// The identity starts with "MC" and the panel number, which is what editorLinksKeepAnswering
// expects as MachineCode "MC0".
PanelConfig panelWithFault(int n, PanelFault fault, int delayMs = 0) {
    PanelConfig config;
    config.address = panelAddress(n);
    config.identity = "MC" + std::to_string(n) + " md5" + std::to_string(n) + " a b";
    config.fault = fault;
    config.replyDelayMs = delayMs;
    return config;
}

QString gapText(const StallWatch& watch) {
    return QStringLiteral("longest gap %1 ms").arg(watch.longestGapMs());
}

} // namespace

// Clears the list of shown message boxes, so shownKeys sees only this test's boxes.
void ResponsivenessTest::init() {
    MessageBox::clearShown();
}

void ResponsivenessTest::cleanup() {
    // Ends any remote view left running, then waits until every window is gone.
    EndRunningRemoteView();
    QTRY_VERIFY(noWindowLeft());
}

void ResponsivenessTest::monitorAgainstAPanel_data() {
    QTest::addColumn<int>("fault");
    QTest::newRow("slow") << int(PanelFault::SlowReply);
    QTest::newRow("silent") << int(PanelFault::Silent);
}

void ResponsivenessTest::monitorAgainstAPanel() {
    QFETCH(int, fault);
    ProgramFolderFixture folder;
    folder.writeList({{panelAddress(0), "panel"}});
    COrvMonitorDlg window(folder.path());
    // Started after the first pass, which runs before the window shows.
    folder.startPanel(panelWithFault(0, PanelFault(fault), 1200));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* monitor = buttonOf(&window, COrvMonitorDlg::IdMonitor);
    pickRow(window, 0);
    StallWatch watch;
    QElapsedTimer road;
    road.start();
    QTest::mouseClick(monitor, Qt::LeftButton);
    // The button is disabled while the road runs; enabled again marks its end.
    QTRY_VERIFY_WITH_TIMEOUT(monitor->isEnabled(), 30000);
    // More than 2000 ms shows at least two delayed replies were waited for. The gap check shows
    // the event loop kept running meanwhile.
    QVERIFY(road.elapsed() > 2000);
    QVERIFY2(watch.longestGapMs() < kLongestAllowedGapMs, qPrintable(gapText(watch)));
}

void ResponsivenessTest::clicksDuringTheRoadChangeNothing() {
    ProgramFolderFixture folder;
    folder.writeList({{panelAddress(0), "slow"}, {panelAddress(19), "other"}});
    COrvMonitorDlg window(folder.path());
    folder.startPanel(panelWithFault(0, PanelFault::SlowReply, 800));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bool editorOpened = false;
    QTimer editorWatch;
    // Polls every 10 ms for the editor as the active modal, since an opened editor would be a
    // modal dialog.
    QObject::connect(&editorWatch, &QTimer::timeout, [&editorOpened] {
        editorOpened = editorOpened || qobject_cast<CHmiMsgDlg*>(QApplication::activeModalWidget());
    });
    editorWatch.start(10);

    auto* monitor = buttonOf(&window, COrvMonitorDlg::IdMonitor);
    pickRow(window, 0);
    QAbstractItemView* table = window.table();
    // The operator goes on clicking while the road runs.
    QTimer::singleShot(600, &window, [&] {
        const QPoint otherRow = table->visualRect(table->model()->index(1, 1)).center();
        postClick(monitor, monitor->rect().center());
        postClick(buttonOf(&window, COrvMonitorDlg::IdAdd), QPoint(5, 5));
        postClick(table->viewport(), otherRow);
        postClick(buttonOf(&window, COrvMonitorDlg::IdDelete), QPoint(5, 5));
        postDoubleClick(table->viewport(), otherRow);
        // Not Esc: while the road runs it is the road's Cancel (MonitorCancelTest).
        postKey(table, Qt::Key_Return);
    });
    QTest::mouseClick(monitor, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->isEnabled(), 30000);
    // An extra 500 ms lets any queued input act, if it were going to.
    QTest::qWait(500);
    QVERIFY(!editorOpened);
    QCOMPARE(MessageBox::shownKeys(), QStringList());
    QVERIFY(window.isVisible());
    // Still two rows: the add, delete and double click were dropped.
    QCOMPARE(table->model()->rowCount(), 2);
    // The road itself still completed and wrote its arguments file.
    QTRY_VERIFY(!folder.readFile("tmp/Telvane-args.txt").isEmpty());
}

void ResponsivenessTest::editorLinksKeepAnswering_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("address");
    QTest::newRow("ok, slow panel") << int(CHmiMsgDlg::IdOk) << QString::fromStdString(panelAddress(0));
    // Only a connection: an absent host makes it wait.
    QTest::newRow("connection test, absent host") << int(CHmiMsgDlg::IdTest) << QStringLiteral("10.77.0.100");
}

void ResponsivenessTest::editorLinksKeepAnswering() {
    QFETCH(int, button);
    QFETCH(QString, address);
    ProgramFolderFixture folder;
    folder.startPanel(panelWithFault(0, PanelFault::SlowReply, 1500));
    CHmiMsgDlg editor;
    // Only the address is given; the other fields start empty.
    editor.setPanel(HMIInfo{address.toStdString(), "", "", ""});
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    StallWatch watch;
    QElapsedTimer link;
    link.start();
    QTest::mouseClick(buttonOf(&editor, button), Qt::LeftButton);
    // Clicks made meanwhile are dropped: Cancel does not end the dialog.
    QTest::mouseClick(buttonOf(&editor, CHmiMsgDlg::IdCancel), Qt::LeftButton);
    // Ok closes with Accepted, and the machine code "MC0" comes from the panel's identity.
    if (button == CHmiMsgDlg::IdOk) {
        QTRY_VERIFY_WITH_TIMEOUT(!editor.isVisible(), 10000);
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(std::get<HMIInfo>(editor.chosen()).MachineCode, std::string("MC0"));
    } else {
        // The connection test to an absent host ends with that message, while the editor stays
        // open.
        QTRY_COMPARE_WITH_TIMEOUT(MessageBox::shownKeys(), QStringList{"STR_290008"}, 10000);
        QVERIFY(editor.isVisible());
    }
    // At least 900 ms shows the link really waited.
    QVERIFY(link.elapsed() >= 900);
    QVERIFY2(watch.longestGapMs() < kLongestAllowedGapMs, qPrintable(gapText(watch)));
}

void ResponsivenessTest::deleteAndCloseDoNotWaitForAProbe_data() {
    QTest::addColumn<bool>("close");
    QTest::newRow("delete") << false;
    QTest::newRow("close") << true;
}

void ResponsivenessTest::deleteAndCloseDoNotWaitForAProbe() {
    QFETCH(bool, close);
    ProgramFolderFixture folder;
    folder.writeList({{panelAddress(0), "silent"}, {panelAddress(19), "gone"}});
    auto window = std::make_unique<COrvMonitorDlg>(folder.path());
    // The silent panel never replies, so its probe stays in flight.
    SimulatedPanel& panel = folder.startPanel(panelWithFault(0, PanelFault::Silent));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->poller()->startPass();
    // Waiting until the panel has received a request ensures a probe is in flight before delete or
    // close.
    QTRY_VERIFY(!panel.requests().empty());
    QElapsedTimer clock;
    clock.start();
    StallWatch watch;
    if (close) {
        // Esc on the table closes the window when no road is running.
        QTest::keyClick(window->table(), Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
    } else {
        // Row 1 is the other panel, not the one being probed.
        pickRow(*window, 1);
        QTest::mouseClick(buttonOf(window.get(), COrvMonitorDlg::IdDelete), Qt::LeftButton);
        QTRY_COMPARE(window->table()->model()->rowCount(), 1);
    }
    // The silent panel holds its probe for seconds.
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(watch.longestGapMs() < kLongestAllowedGapMs, qPrintable(gapText(watch)));
    // The probe in flight was cancelled: nothing keeps the program from ending.
    clock.restart();
    // Destroying the window must not wait on the silent panel's probe.
    window.reset();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}
