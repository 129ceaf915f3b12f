// Desktop notes on Windows go to the notification area, which the offscreen
// platform has not: there notes are dropped without a word, and the setting
// still turns them off. What reaches an area is left to a desktop session.

#include "WatchTests.h"

#include <DesktopNotifier.h>

#include <QApplication>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

const char* const kNoArea = "the offscreen platform has no notification area to take a note";

} // namespace

void DesktopNotifierTest::initTestCase() {
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
}

void DesktopNotifierTest::cleanupTestCase() {}

void DesktopNotifierTest::init() {
    DesktopNotifier::setEnabled(true);
}

void DesktopNotifierTest::panelNotesAsPlainText_data() {}

void DesktopNotifierTest::panelNotesAsPlainText() {
    QSKIP(kNoArea);
}

void DesktopNotifierTest::settingTurnsNotesOff() {
    DesktopNotifier::setEnabled(false);
    QVERIFY(!DesktopNotifier::enabled());
    DesktopNotifier::setEnabled(true);
    QVERIFY(DesktopNotifier::enabled());
}

// Without a notification area nothing is told, nothing fails and no window is left.
void DesktopNotifierTest::noBusOrNoServiceFailsNothing() {
    DesktopNotifier notifier;
    QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
    notifier.panelStoppedAnswering("10.0.0.4", "Press 4");
    notifier.panelAnswersAgain("10.0.0.4", "Press 4");
    notifier.notify("nobody", "looks");
    QTest::qWait(100);
    QCOMPARE(delivered.count(), 0);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void DesktopNotifierTest::passesBecomeNotes() {
    QSKIP(kNoArea);
}

void DesktopNotifierTest::hostileRemarksStayPlain_data() {}

void DesktopNotifierTest::hostileRemarksStayPlain() {
    QSKIP(kNoArea);
}
