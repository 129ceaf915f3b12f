// The main window with a simulated panel and a private session bus whose
// notification service is a stand-in: a drop and a return are told once
// each, naming the panel; with the check box off nothing is told.

#include "AppTestSupport.h"
#include "NotificationServiceStandIn.h"
#include "PrivateSessionBus.h"
#include "WatchTests.h"

#include <COrvMonitorDlg.h>
#include <DesktopNotifier.h>
#include <OperatorWatch.h>
#include <PanelHistory.h>
#include <PanelWatch.h>

#include <QCheckBox>
#include <QDir>
#include <QSignalSpy>

void WatchNotesWindowTest::initTestCase() {
    m_bus = std::make_unique<PrivateSessionBus>();
    if (!m_bus->ready())
        QSKIP("no dbus-daemon to make a private session bus");
    // Before any window asks for the session bus: the first ask decides which bus it is.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address());
}

void WatchNotesWindowTest::cleanupTestCase() {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    m_bus.reset();
}

void WatchNotesWindowTest::init() {
    QDir(QFileInfo(PanelHistory::defaultFilePath()).absolutePath()).removeRecursively();
    QVERIFY(useLanguage("en_GB.UTF-8"));
    DesktopNotifier::setEnabled(true);
}

void WatchNotesWindowTest::cleanup() {
    DesktopNotifier::setEnabled(true);
    QVERIFY(useLanguage("C.UTF-8"));
    QTRY_VERIFY(noWindowLeft());
}

void WatchNotesWindowTest::droppedAndBackPanelIsTold_data() {
    QTest::addColumn<bool>("notesOn");
    QTest::newRow("check box on") << true;
    QTest::newRow("check box off") << false;
}

void WatchNotesWindowTest::droppedAndBackPanelIsTold() {
    QFETCH(bool, notesOn);
    NotificationServiceStandIn service(QString::fromLatin1(m_bus->address()), {"body"});
    QVERIFY(service.registered());
    ProgramFolderFixture folder;
    PanelConfig answering;
    answering.address = panelAddress(0);
    SimulatedPanel& panel = folder.startPanel(answering);
    folder.writeList({{panelAddress(0), "Press 4"}});
    COrvMonitorDlg window(folder.path());
    QVERIFY(shownAfterFirstPass(window));
    auto* box = window.findChild<QCheckBox*>(QString::number(COrvMonitorDlg::IdNotifications));
    QVERIFY(box->isChecked());
    if (!notesOn)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QCOMPARE(box->isChecked(), notesOn);

    // Passes 30 s apart, as the poller's, so that no note is held back for the gap between notes.
    QDateTime now = QDateTime::currentDateTime();
    PanelWatch& watch = window.operatorWatch()->watch();
    watch.setClock([&now] { return now; });
    QSignalSpy dropped(&watch, &PanelWatch::stoppedAnswering);
    QSignalSpy back(&watch, &PanelWatch::answersAgain);
    auto pass = [&window, &now] {
        now = now.addSecs(PanelWatch::kNotifyGapSeconds);
        return passEnded(window);
    };
    panel.stop();
    QVERIFY(pass());
    QVERIFY(pass());
    QVERIFY(pass());
    QCOMPARE(dropped.count(), 1);
    // A panel of its own at the same address: a stopped one does not start again.
    folder.startPanel(answering);
    QVERIFY(pass());
    QVERIFY(pass());
    QCOMPARE(back.count(), 1);

    const QString address = QString::fromStdString(panelAddress(0));
    if (notesOn) {
        QTRY_COMPARE(service.notes().size(), 2);
        QCOMPARE(service.notes()[0].summary, "Panel not answering");
        QCOMPARE(service.notes()[0].body, "Press 4 (" + address + ") has not answered for two status passes.");
        QCOMPARE(service.notes()[1].summary, "Panel answers again");
        QCOMPARE(service.notes()[1].body, "Press 4 (" + address + ") answers again.");
        return;
    }
    // Notes arrive in order: had one of the panel's gone out, it would be here before this one.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QVERIFY(box->isChecked());
    window.operatorWatch()->notifier().notify("after the box", "on again");
    QTRY_COMPARE(service.notes().size(), 1);
    QCOMPARE(service.notes()[0].summary, "after the box");
}
