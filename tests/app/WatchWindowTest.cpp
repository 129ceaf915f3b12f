// The watch in the main window: passes to history, caption, since line and
// tooltip, the History command, a failing history file, the notes' check box.

#include "AppTestPlatform.h"
#include "AppTestSupport.h"
#include "SmallFileSystem.h"
#include "WatchTests.h"

#include <COrvMonitorDlg.h>
#include <DesktopNotifier.h>
#include <MessageBox.h>
#include <OperatorWatch.h>
#include <PanelHistory.h>
#include <PanelHistoryDialog.h>
#include <PanelListModel.h>
#include <PanelWatch.h>
#include <StatusPoller.h>

#include <LanguageAPI.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QPushButton>
#include <QTableView>
#include <QToolTip>

namespace {

// Row 0 answers, row 1 refuses the connection.
void startOneAnsweringOneRefusing(ProgramFolderFixture& folder) {
    // Only address 0 gets a simulated panel. The second row's name holds markup, which later
    // checks expect to see in the history as written.
    PanelConfig answering;
    answering.address = panelAddress(0);
    folder.startPanel(answering);
    folder.writeList({{panelAddress(0), "press"}, {panelAddress(1), "<b>oven</b>"}});
}

// The window title when no panel is counted, in the start language.
QString baseCaption() {
    return QStringLiteral("HMI监控系统");
}

// Empty lines are dropped, so the final newline adds no line. A missing or unopenable file gives
// an empty list.
QList<QByteArray> historyLines() {
    QFile file(PanelHistory::defaultFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// The label is found by object name, which is the number of its id.
QString sinceLine(COrvMonitorDlg& window) {
    return window.findChild<QLabel*>(QString::number(COrvMonitorDlg::IdSinceText))->text();
}

} // namespace

void WatchWindowTest::init() {
    // Each test starts without a history folder, so lines from an earlier test cannot be counted.
    QDir(QFileInfo(PanelHistory::defaultFilePath()).absolutePath()).removeRecursively();
    MessageBox::setAnswering(true);
    MessageBox::clearShown();
}

void WatchWindowTest::cleanup() {
    MessageBox::setAnswering(false);
    QToolTip::hideText();
    // Waits until every window has closed, so a dialog left open fails this test rather than the
    // next one.
    QTRY_VERIFY(noWindowLeft());
}

void WatchWindowTest::passReachesHistoryCaptionAndSinceLine() {
    ProgramFolderFixture folder;
    startOneAnsweringOneRefusing(folder);
    COrvMonitorDlg window(folder.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Row 1 is the panel at address 1, the one with no simulated panel.
    clickCell(window.table(), 1, 2);
    // Before the first pass ends, the row says that none has reached it.
    if (window.poller()->passRunning())
        QCOMPARE(sinceLine(window), LA_GetString(QStringLiteral("STR_290043")));
    QTRY_VERIFY(!window.poller()->passRunning());
    // After the first pass one panel, address 1, is not answering, so the caption counts 1.
    QCOMPARE(window.windowTitle(), PanelWatch::captionWith(baseCaption(), 1));
    // Only the text before the first '%' of the template is compared, because the rest is the
    // filled-in value: a template "since %1" compares "since ".
    QVERIFY2(sinceLine(window).startsWith(LA_GetString(QStringLiteral("STR_290042")).section(u'%', 0, 0)),
             qPrintable(sinceLine(window)));

    const QRect cell = window.table()->visualRect(window.panelModel()->index(0, 1));
    // A ToolTip help event at the centre of row 0's column-1 cell, sent to the viewport, makes the
    // view show that cell's tooltip.
    QHelpEvent tip(QEvent::ToolTip, cell.center(), window.table()->viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(window.table()->viewport(), &tip);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().startsWith(LA_GetString(QStringLiteral("STR_290040")).section(u'%', 0, 0)),
             qPrintable(QToolTip::text()));
    QToolTip::hideText();

    // The first pass writes each panel's first state, off the window's thread.
    window.operatorWatch()->history().waitForWork();
    // Two lines, one first state for each panel. The markup in the name is found as written, not
    // escaped.
    const QList<QByteArray> lines = historyLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.join().contains("\"status\":\"online\""));
    QVERIFY(lines.join().contains("\"status\":\"offline\""));
    QVERIFY(lines.join().contains("<b>oven</b>"));
    // A pass that changes nothing writes nothing.
    window.poller()->startPass();
    // startPass only starts a pass; the test waits for it to end and then for the history's writes
    // before counting again.
    QTRY_VERIFY(!window.poller()->passRunning());
    window.operatorWatch()->history().waitForWork();
    QCOMPARE(historyLines().size(), 2);
}

void WatchWindowTest::historyCommandShowsTheRowsChanges() {
    ProgramFolderFixture folder;
    startOneAnsweringOneRefusing(folder);
    COrvMonitorDlg window(folder.path());
    QVERIFY(shownAfterFirstPass(window));
    auto* history = buttonOf(&window, COrvMonitorDlg::IdHistory);
    // History stays disabled until a row is selected.
    QVERIFY(!history->isEnabled());
    clickCell(window.table(), 1, 2);
    QVERIFY(history->isEnabled());
    // These are filled inside the dialog's modal loop and checked only after QTRY_VERIFY(*ran). If
    // the callback fails, whenModalOpens closes the dialog instead.
    int shown = -1;
    QString title;
    auto ran = whenModalOpens<PanelHistoryDialog>([&](PanelHistoryDialog* dialog) {
        QTRY_COMPARE(dialog->shownChanges(), 1);
        shown = dialog->shownChanges();
        title = dialog->windowTitle();
        // Clicking Close ends the modal loop, so the main window's click below returns.
        QTest::mouseClick(buttonOf(dialog, PanelHistoryDialog::IdClose), Qt::LeftButton);
    });
    QTest::mouseClick(history, Qt::LeftButton);
    QTRY_VERIFY(*ran);
    QCOMPARE(shown, 1);
    // The title names the selected panel's address.
    QVERIFY2(title.contains(QString::fromStdString(panelAddress(1))), qPrintable(title));
}

void WatchWindowTest::failedHistoryWriteIsToldOnce() {
    // A folder where the file should be: every write fails.
    QVERIFY(QDir().mkpath(PanelHistory::defaultFilePath()));
    ProgramFolderFixture folder;
    startOneAnsweringOneRefusing(folder);
    // Kept so the test can show that failed history writes leave the panel list file as it was.
    const QByteArray list = folder.readFile(QStringLiteral("HMIInfo.xml"));
    PanelConfig answering;
    answering.address = panelAddress(1);
    COrvMonitorDlg window(folder.path());
    // The window is never shown, but the first pass still runs and is waited for.
    QTRY_VERIFY(!window.poller()->passRunning());
    window.operatorWatch()->history().waitForWork();
    // Another change, another failed write.
    folder.startPanel(answering);
    // Address 1 now answers, which is a change the history tries and fails to write.
    window.poller()->startPass();
    QTRY_VERIFY(!window.poller()->passRunning());
    window.operatorWatch()->history().waitForWork();
    // Waits for the failure message, then 50 ms more show no second one: two failed writes give
    // one message.
    QTRY_COMPARE(MessageBox::shownKeys().count(QStringLiteral("STR_290052")), 1);
    QTest::qWait(50);
    QCOMPARE(MessageBox::shownKeys().count(QStringLiteral("STR_290052")), 1);
    // The watch goes on and the list is untouched.
    QCOMPARE(window.windowTitle(), baseCaption());
    QVERIFY(window.poller()->timerActive());
    // Cast to size_t because QCOMPARE needs both sides to be of one type.
    QCOMPARE(window.panels().size(), size_t(2));
    QCOMPARE(folder.readFile(QStringLiteral("HMIInfo.xml")), list);
}

void WatchWindowTest::historyFileFaultsLeaveTheWatchGoing_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("lines that are not JSON") << "not JSON";
    QTest::newRow("read-only file system") << "read-only";
#ifdef Q_OS_WIN
    QTest::newRow("held open without sharing") << "held";
#endif
}

void WatchWindowTest::historyFileFaultsLeaveTheWatchGoing() {
    QFETCH(QString, fault);
    // True for both the read-only row and the held row, because in each one the writes fail.
    const bool readOnly = fault != "not JSON";
    // Where readOnlyFilesWritable gives a reason, the read-only row is skipped with that reason.
    if (const char* writable = AppTestPlatform::readOnlyFilesWritable(); writable && fault == "read-only")
        QSKIP(writable);
    const QString path = PanelHistory::defaultFilePath();
    // A 64 KiB file system over the history's folder. On Windows this is just the created folder,
    // which still reports mounted.
    SmallFileSystem state(QFileInfo(path).absolutePath(), "size=64k");
    QVERIFY2(state.mounted(), "needs netns-run.sh");
    const QString oven = QString::fromStdString(panelAddress(1));
    // An hour-old good line for address 1 with machine code MC-9. It sits between lines that are
    // not valid history entries: plain text, an unterminated object and a JSON array.
    const PanelChange earlier{QDateTime::currentDateTime().addSecs(-3600), oven, QStringLiteral("MC-9"),
                              QStringLiteral("<b>oven</b>"), PanelStatus::Online, std::nullopt};
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not json\n" + earlier.toJsonLine() + "{broken\n[1,2]\n");
    file.close();
    // The file is written before the remount, so the good line stays readable afterwards.
    if (fault == "read-only")
        QVERIFY(state.makeReadOnly());
    std::shared_ptr<void> held;
    // The handle stays open through this run's writes and is released before the dialog reads the
    // file.
    if (fault == "held")
        QVERIFY(held = AppTestPlatform::holdOpenWithoutSharing(path));

    ProgramFolderFixture folder;
    startOneAnsweringOneRefusing(folder);
    const QByteArray list = folder.readFile(QStringLiteral("HMIInfo.xml"));
    COrvMonitorDlg window(folder.path());
    QVERIFY(shownAfterFirstPass(window));
    window.operatorWatch()->history().waitForWork();
    // Another change, another write.
    PanelConfig answering;
    answering.address = panelAddress(1);
    folder.startPanel(answering);
    QVERIFY(passEnded(window));
    window.operatorWatch()->history().waitForWork();
    // The message appears only where the writes fail; lines that are not JSON do not stop a write.
    QTRY_COMPARE(MessageBox::shownKeys().count(QStringLiteral("STR_290052")), readOnly ? 1 : 0);
    QTest::qWait(50);
    QCOMPARE(MessageBox::shownKeys().count(QStringLiteral("STR_290052")), readOnly ? 1 : 0);
    QVERIFY(window.poller()->timerActive());
    QCOMPARE(window.panels().size(), size_t(2));
    QCOMPARE(folder.readFile(QStringLiteral("HMIInfo.xml")), list);

    // The dialog shows the good lines: the one from before, and this run's two when they could be written.
    held.reset();
    // Selects address 1, the panel whose lines the dialog lists.
    clickCell(window.table(), 1, 2);
    int shown = -1;
    auto ran = whenModalOpens<PanelHistoryDialog>([&](PanelHistoryDialog* dialog) {
        // Read-only or held: only the earlier good line. Otherwise that line plus this run's first
        // state and change for address 1, so 1 + 2 = 3.
        QTRY_COMPARE(dialog->shownChanges(), readOnly ? 1 : 3);
        shown = dialog->shownChanges();
        QTest::mouseClick(buttonOf(dialog, PanelHistoryDialog::IdClose), Qt::LeftButton);
    });
    QTest::mouseClick(buttonOf(&window, COrvMonitorDlg::IdHistory), Qt::LeftButton);
    QTRY_VERIFY(*ran);
    QCOMPARE(shown, readOnly ? 1 : 3);
}

void WatchWindowTest::deletedPanelLeavesTheCount() {
    ProgramFolderFixture folder;
    startOneAnsweringOneRefusing(folder);
    COrvMonitorDlg window(folder.path());
    QVERIFY(shownAfterFirstPass(window));
    QCOMPARE(window.windowTitle(), PanelWatch::captionWith(baseCaption(), 1));
    clickCell(window.table(), 1, 2);
    // Queued before the click, so the delete confirmation is answered Yes at once.
    MessageBox::queueAnswer(MessageBox::Yes);
    QTest::mouseClick(buttonOf(&window, COrvMonitorDlg::IdDelete), Qt::LeftButton);
    // Deleting the only non-answering panel removes the count from the caption, and the watch no
    // longer holds its address.
    QCOMPARE(window.panels().size(), size_t(1));
    QCOMPARE(window.windowTitle(), baseCaption());
    QVERIFY(!window.operatorWatch()->watch().reached(QString::fromStdString(panelAddress(1))));
}

void WatchWindowTest::droppedPanelIsToldAfterTwoPasses() {
    ProgramFolderFixture folder;
    PanelConfig answering;
    answering.address = panelAddress(0);
    SimulatedPanel& panel = folder.startPanel(answering);
    folder.writeList({{panelAddress(0), "press"}});
    COrvMonitorDlg window(folder.path());
    QVERIFY(shownAfterFirstPass(window));
    const PanelWatch& watch = window.operatorWatch()->watch();
    QSignalSpy dropped(&watch, &PanelWatch::stoppedAnswering);
    QSignalSpy back(&watch, &PanelWatch::answersAgain);
    panel.stop();
    auto pass = [&window] { return passEnded(window); };
    QVERIFY(pass());
    // One pass without an answer tells nothing yet, though the caption already counts the panel.
    QCOMPARE(dropped.count(), 0);
    QCOMPARE(window.windowTitle(), PanelWatch::captionWith(baseCaption(), 1));
    QVERIFY(pass());
    QCOMPARE(dropped.count(), 1);
    // The signal carries the address first and the panel's name second.
    QCOMPARE(dropped.at(0).at(0).toString(), QString::fromStdString(panelAddress(0)));
    QCOMPARE(dropped.at(0).at(1).toString(), QStringLiteral("press"));
    QVERIFY(pass());
    // A third silent pass tells nothing more, because a drop is told once.
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(back.count(), 0);
}

void WatchWindowTest::notificationsCheckBoxIsKept() {
    ProgramFolderFixture folder;
    // Set first so the box starts checked, whatever an earlier test left behind.
    DesktopNotifier::setEnabled(true);
    {
        COrvMonitorDlg window(folder.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* box = window.findChild<QCheckBox*>(QString::number(COrvMonitorDlg::IdNotifications));
        QVERIFY(box->isChecked());
        // Clicked at x 6 and mid height, not at the widget's centre.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QVERIFY(!box->isChecked());
        QVERIFY(!DesktopNotifier::enabled());
    }
    // The first window was destroyed at the end of the block; a new one must read the box's state
    // from the kept setting.
    COrvMonitorDlg again(folder.path());
    QVERIFY(!again.findChild<QCheckBox*>(QString::number(COrvMonitorDlg::IdNotifications))->isChecked());
    // Restored so later tests start with notes on.
    DesktopNotifier::setEnabled(true);
}

void WatchWindowTest::inBothLanguages_data() {
    addLanguageRows();
}

void WatchWindowTest::inBothLanguages() {
    QFETCH(QByteArray, locale);
    QFETCH(QString, language);
    USE_LANGUAGE(locale);
    ProgramFolderFixture folder;
    PanelConfig answering;
    answering.address = panelAddress(0);
    folder.startPanel(answering);
    PanelConfig zeroStatus;
    zeroStatus.address = panelAddress(1);
    // Row 1's panel answers with status 0, and row 2 has no panel, so the window shows several
    // kinds of row in the locale's language.
    zeroStatus.status = 0;
    folder.startPanel(zeroStatus);
    folder.writeList({{panelAddress(0), "Press line 1"}, {panelAddress(1), "Oven"}, {panelAddress(2), "Crane"}});
    {
        // The window lives only inside this block, so it is gone before the language is switched
        // back.
        COrvMonitorDlg window(folder.path());
        QVERIFY(shownAfterFirstPass(window));
        clickCell(window.table(), 0, 2);
        QVERIFY(!sinceLine(window).isEmpty());
        QVERIFY(buttonFitsItsText(buttonOf(&window, COrvMonitorDlg::IdHistory)));
        auto* box = window.findChild<QCheckBox*>(QString::number(COrvMonitorDlg::IdNotifications));
        // The box, the History button and the since line must each show their whole text in this
        // language before the screenshot is saved.
        QVERIFY(box->sizeHint().width() <= box->width());
        auto* since = window.findChild<QLabel*>(QString::number(COrvMonitorDlg::IdSinceText));
        QVERIFY(since->fontMetrics().horizontalAdvance(since->text()) <= since->width());
        saveScreenshot(&window, QStringLiteral("main-window-watch-") + language);
    }
    // Reached only after USE_LANGUAGE succeeded, because a skip returns earlier; the next test
    // starts in the start language.
    QVERIFY(useStartLanguage());
}
