// The window's notes on Windows go to the notification area, which the
// offscreen platform has not. The passes that would tell them and the check
// box are WatchWindowTest's.

#include "WatchTests.h"

#include <QTest>

void WatchNotesWindowTest::initTestCase() {}

void WatchNotesWindowTest::cleanupTestCase() {}

void WatchNotesWindowTest::init() {}

void WatchNotesWindowTest::cleanup() {}

void WatchNotesWindowTest::droppedAndBackPanelIsTold_data() {}

void WatchNotesWindowTest::droppedAndBackPanelIsTold() {
    QSKIP("the offscreen platform has no notification area to take a note");
}
