// The main window: caption, table, colours, legend and closing.

#include "AppTestSupport.h"
#include "AppTests.h"

#include <COrvMonitorDlg.h>
#include <IpAddressEdit.h>
#include <RowColours.h>
#include <StatusPoller.h>
#include <WindowHandover.h>

#include <PanelListModel.h>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

#include <QTableView>
#include <QTest>

namespace {

// A panel that waits before each answer.
PanelConfig slowPanel(int n, int delayMs) {
    // panelAddress(n) gives the address, and the reply delay is in milliseconds.
    PanelConfig config;
    config.address = panelAddress(n);
    config.fault = PanelFault::SlowReply;
    config.replyDelayMs = delayMs;
    return config;
}

// Samples a grab of the viewport 3 pixels inside the right edge of the row's column 1, at its
// vertical centre, away from text drawn from the cell's left; visualRect and the grab share
// viewport coordinates.
QColor pixelOfRow(QTableView* table, int row) {
    const QRect cell = table->visualRect(table->model()->index(row, 1));
    QImage image = table->viewport()->grab().toImage();
    return image.pixelColor(cell.right() - 3, cell.center().y());
}

} // namespace

void MainWindowTest::cleanup() {
    // Retries while events are processed, so windows that close late still count as gone.
    QTRY_VERIFY(noWindowLeft());
}

void MainWindowTest::captionFromVersionIni_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("caption");
    // Only the first line counts: "1.2.3\r\nignored" yields " V1.2.3" with the carriage return
    // dropped, and an empty first line gives the bare title.
    QTest::newRow("missing") << false << QByteArray() << QStringLiteral("HMI监控系统");
    QTest::newRow("empty first line") << true << QByteArray("\nsecond") << QStringLiteral("HMI监控系统");
    QTest::newRow("version") << true << QByteArray("1.2.3\r\nignored\n") << QStringLiteral("HMI监控系统 V1.2.3");
}

void MainWindowTest::captionFromVersionIni() {
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(QString, caption);
    ProgramFolderFixture folder;
    if (present)
        folder.writeFile(QStringLiteral("Version.INI"), content);
    COrvMonitorDlg window(folder.path());
    QCOMPARE(window.windowTitle(), caption);
    // The window leaves a Version.INI behind in every row: a missing one is created with empty
    // content, and a present one is left byte for byte as written.
    QVERIFY(QFile::exists(folder.path() + "/Version.INI"));
    QCOMPARE(folder.readFile(QStringLiteral("Version.INI")), content);
}

void MainWindowTest::rowsInFileOrderWithColumnWidths() {
    ProgramFolderFixture folder;
    folder.writeList({{panelAddress(19), "第一"}, {panelAddress(18), ""}, {panelAddress(17), "third"}});
    COrvMonitorDlg window(folder.path());
    QTableView* table = window.table();
    QCOMPARE(table->model()->rowCount(), 3);
    // panelAddress(n) is 10.77.0.(30+n), so 19, 18 and 17 show as .49, .48 and .47; column 0
    // numbers the rows from 1 in file order.
    const QStringList expected[] = {{"1", "第一", "10.77.0.49"}, {"2", "", "10.77.0.48"}, {"3", "third", "10.77.0.47"}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            QCOMPARE(cellText(window, row, column), expected[row][column]);
    // Widths split the inner width in tenths, 1:4:5, each tenth rounded down: with w = 605 they
    // are 60, 240 and 300, leaving 5 pixels spare.
    const int w = table->contentsRect().width();
    QVERIFY(w > 300);
    QCOMPARE(table->columnWidth(0), w / 10);
    QCOMPARE(table->columnWidth(1), (w / 10) * 4);
    QCOMPARE(table->columnWidth(2), (w / 10) * 5);
    QCOMPARE(table->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("IP地址"));
    // panels() holds one entry per listed row.
    QCOMPARE(window.panels().size(), size_t(3));
}

void MainWindowTest::clickRuleEnablesRowButtons() {
    ProgramFolderFixture folder;
    folder.writeList({{panelAddress(19), "a"}, {panelAddress(18), "b"}});
    COrvMonitorDlg window(folder.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* monitor = window.findChild<QPushButton*>(QStringLiteral("1002"));
    auto* remove = window.findChild<QPushButton*>(QStringLiteral("1003"));
    // With nothing selected, Monitor (1002) and Delete (1003) start disabled.
    QVERIFY(!monitor->isEnabled() && !remove->isEnabled());
    clickCell(window.table(), 1, 1);
    QVERIFY(monitor->isEnabled() && remove->isEnabled());
    // A click on column 0, the row number, disables them again, while clicks on columns 1 and 2
    // enable them.
    clickCell(window.table(), 1, 0);
    QVERIFY(!monitor->isEnabled() && !remove->isEnabled());
    clickCell(window.table(), 0, 2);
    QVERIFY(monitor->isEnabled());
    // A click near the bottom of the viewport, below both rows, also disables them.
    QTest::mouseClick(window.table()->viewport(), Qt::LeftButton, {},
                      QPoint(5, window.table()->viewport()->height() - 3));
    QVERIFY(!monitor->isEnabled() && !remove->isEnabled());
}

void MainWindowTest::firstPassColoursRowsByProbe() {
    ProgramFolderFixture folder;
    PanelConfig answering;
    answering.address = panelAddress(0);
    // Status 7 and status 0 both colour the row online, so any answer counts; the third address
    // has no panel and goes offline.
    answering.status = 7;
    folder.startPanel(answering);
    PanelConfig zeroStatus;
    zeroStatus.address = panelAddress(1);
    zeroStatus.status = 0;
    folder.startPanel(zeroStatus);
    folder.writeList({{panelAddress(0), "answers"}, {panelAddress(1), "zero"}, {panelAddress(2), "refused"}});
    COrvMonitorDlg window(folder.path());
    // Started before the window shows, without holding it up.
    QVERIFY(window.poller()->passRunning());
    // No colour is set until a row has been probed, and the pass is still running here.
    QVERIFY(!window.panelModel()->statusColour(0));
    QTRY_VERIFY(!window.poller()->passRunning());
    QCOMPARE(window.panelModel()->statusColour(0), ColourOnline);
    QCOMPARE(window.panelModel()->statusColour(1), ColourOnline);
    QCOMPARE(window.panelModel()->statusColour(2), ColourOffline);
    // After the first pass, the timer is running for further passes.
    QVERIFY(window.poller()->timerActive());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A selected row would be painted in the highlight colour, so the selection is cleared before
    // sampling.
    window.table()->clearSelection();
    // ColourOnline paints as pure green and ColourOffline as 112,128,144, the same values the
    // legend swatches show.
    QCOMPARE(pixelOfRow(window.table(), 0), QColor(0, 255, 0));
    QCOMPARE(pixelOfRow(window.table(), 2), QColor(112, 128, 144));
    saveScreenshot(&window, QStringLiteral("main-window"));
}

void MainWindowTest::legendShowsTwoSwatches() {
    ProgramFolderFixture folder;
    COrvMonitorDlg window(folder.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QImage image = window.grab().toImage();
    auto inside = [&](const char* id) { return window.findChild<QWidget*>(id)->geometry().center(); };
    // Swatch 1015 shows the online colour and 1016 the offline colour, sampled at each widget's
    // centre in a grab of the whole window.
    QCOMPARE(image.pixelColor(inside("1015")), QColor(0, 255, 0));
    QCOMPARE(image.pixelColor(inside("1016")), QColor(112, 128, 144));
    QVERIFY(window.findChild<QLabel*>("1018")->isVisible());
    QVERIFY(!window.findChild<QWidget*>("1017")->isVisible());
    QVERIFY(!window.findChild<QLabel*>("1020")->isVisible());
    QCOMPARE(window.findChild<QLabel*>("1019")->text(), QStringLiteral("离线"));
}

void MainWindowTest::enterAndEscEndWithoutWritingTheList_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    // Enter accepts and Escape rejects; in both cases the list file must stay exactly as written.
    QTest::newRow("enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("escape") << int(Qt::Key_Escape) << int(QDialog::Rejected);
}

void MainWindowTest::enterAndEscEndWithoutWritingTheList() {
    QFETCH(int, key);
    QFETCH(int, result);
    ProgramFolderFixture folder;
    folder.writeList({{panelAddress(19), "a"}});
    const QByteArray before = folder.readFile(QStringLiteral("HMIInfo.xml"));
    COrvMonitorDlg window(folder.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.table()->setFocus();
    // The key is sent to the focused table, and it must still close the whole dialog.
    QTest::keyClick(window.table(), Qt::Key(key));
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), result);
    QCOMPARE(folder.readFile(QStringLiteral("HMIInfo.xml")), before);
}

void MainWindowTest::stopPollerDropsASlowPass() {
    ProgramFolderFixture folder;
    folder.writeList({{panelAddress(19), "a"}});
    COrvMonitorDlg window(folder.path());
    // The first pass finds no panel listening, so the row starts offline.
    QTRY_VERIFY(!window.poller()->passRunning());
    QCOMPARE(window.panelModel()->statusColour(0), ColourOffline);
    const PanelConfig slow = slowPanel(19, 1500);
    SimulatedPanel& panel = folder.startPanel(slow);
    window.poller()->startPass();
    // Waits until the slow panel has received a request, so the pass is under way when the poller
    // is stopped.
    QTRY_VERIFY(!panel.requests().empty());
    QVERIFY(window.poller()->passRunning());
    QElapsedTimer clock;
    clock.start();
    window.poller()->StopPoller();
    // It waits for nothing; the answer that comes later falls on the floor.
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    // The pass still ends, given up to 10 seconds, but the answer that arrives after 1500 ms
    // leaves the row offline, and the timer stays off.
    QTRY_VERIFY_WITH_TIMEOUT(!window.poller()->passRunning(), 10000);
    QCOMPARE(window.panelModel()->statusColour(0), ColourOffline);
    QVERIFY(!window.poller()->timerActive());
}

void MainWindowTest::closingDuringAPassEndsCleanly() {
    ProgramFolderFixture folder;
    // Both rows share one address, so the one silent panel receives requests from both.
    folder.writeList({{panelAddress(19), "a"}, {panelAddress(19), "b"}});
    auto window = std::make_unique<COrvMonitorDlg>(folder.path());
    PanelConfig silent;
    silent.address = panelAddress(19);
    silent.fault = PanelFault::Silent;
    SimulatedPanel& panel = folder.startPanel(silent);
    window->show();
    QTRY_VERIFY(!window->poller()->passRunning());
    window->poller()->startPass();
    QTRY_VERIFY(!panel.requests().empty());
    // Hides the window while the silent panel still holds an open request; reset then destroys it.
    window->reject();
    QVERIFY(!window->isVisible());
    // The pass's answer, when it comes, finds no window and touches nothing.
    window.reset();
    // Lets any pending handover work and queued events run after the window is gone; the test
    // passes if this finishes without touching the destroyed window.
    WindowHandover::instance().waitForWork();
    QCoreApplication::processEvents();
}

void MainWindowTest::rowAddedDuringAPassWaitsForTheNext() {
    ProgramFolderFixture folder;
    // A 600 ms delay keeps the pass busy while a row is appended.
    const PanelConfig slow = slowPanel(0, 600);
    folder.startPanel(slow);
    folder.writeList({{panelAddress(0), "slow"}});
    COrvMonitorDlg window(folder.path());
    QTRY_VERIFY(!window.poller()->passRunning());
    window.poller()->startPass();
    // Appended the way Add appends, while the pass probes row 0.
    window.panelModel()->addOrReplace(HMIInfo{panelAddress(19), "", "", ""});
    QTRY_VERIFY_WITH_TIMEOUT(!window.poller()->passRunning(), 10000);
    QCOMPARE(window.panelModel()->statusColour(0), ColourOnline);
    QVERIFY(!window.panelModel()->statusColour(1));
    QVERIFY(window.poller()->timerActive());
    window.poller()->startPass();
    QTRY_VERIFY_WITH_TIMEOUT(!window.poller()->passRunning(), 10000);
    QCOMPARE(window.panelModel()->statusColour(1), ColourOffline);
}

void MainWindowTest::coloursFollowThePanel() {
    ProgramFolderFixture folder;
    PanelConfig answering;
    answering.address = panelAddress(0);
    folder.startPanel(answering);
    folder.writeList({{panelAddress(0), "answers"}, {panelAddress(19), "absent"}});
    COrvMonitorDlg window(folder.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(pixelOfRow(window.table(), 0), QColor(0, 255, 0));
    QTRY_COMPARE(pixelOfRow(window.table(), 1), QColor(112, 128, 144));

    pickRow(window, 0);
    QTest::mouseClick(buttonOf(&window, COrvMonitorDlg::IdDelete), Qt::LeftButton);
    // After row 0 is deleted, the absent panel's row moves up to row 0.
    QCOMPARE(cellText(window, 0, 1), QStringLiteral("absent"));
    window.table()->clearSelection();
    // The moved row keeps its own offline colour, not the deleted row's online one.
    QCOMPARE(pixelOfRow(window.table(), 0), QColor(112, 128, 144));

    // A new row has not been probed yet: it shows the table's own colours.
    auto added = whenModalOpens<QDialog>([](QDialog* editor) {
        editor->findChild<IpAddressEdit*>("1002")->setFields({10, 77, 0, 48});
        QTest::mouseClick(buttonOf(editor, 1), Qt::LeftButton);
    });
    QTest::mouseClick(buttonOf(&window, COrvMonitorDlg::IdAdd), Qt::LeftButton);
    QTRY_VERIFY(*added);
    QTRY_COMPARE(window.table()->model()->rowCount(), 2);
    window.table()->clearSelection();
    QCOMPARE(pixelOfRow(window.table(), 1), window.table()->palette().color(QPalette::Base));
}

void MainWindowTest::rowsRemovedDuringAPass() {
    ProgramFolderFixture folder;
    // Three rows share one address, so the slow panel gets three requests, one per row, before two
    // rows are removed mid-pass.
    folder.writeList({{panelAddress(0), "a"}, {panelAddress(0), "b"}, {panelAddress(0), "c"}});
    COrvMonitorDlg window(folder.path());
    QTRY_VERIFY(!window.poller()->passRunning());
    const PanelConfig slow = slowPanel(0, 800);
    SimulatedPanel& panel = folder.startPanel(slow);
    window.poller()->startPass();
    QTRY_COMPARE(panel.requests().size(), size_t(3));
    window.panelModel()->remove(2);
    window.panelModel()->remove(1);
    // The pass must still end with the one remaining row, and the timer must be running again.
    QTRY_VERIFY_WITH_TIMEOUT(!window.poller()->passRunning(), 5000);
    QCOMPARE(window.panelModel()->rowCount(), 1);
    QVERIFY(window.poller()->timerActive());
}
