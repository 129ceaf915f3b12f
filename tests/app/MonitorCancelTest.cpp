// Cancel (or Esc) ends Monitor and the re-search at each step: no viewer,
// the list as it was saved, no picture folder that looks complete.

#include "AppTestSupport.h"
#include "AppTests.h"

#include <COrvMonitorDlg.h>
#include <MessageBox.h>
#include <MonitorProgressLine.h>
#include <OrvMsgboxDlg.h>
#include <PanelListModel.h>
#include <StatusPoller.h>

#include <LanguageAPI.h>

#include <QDir>
#include <QLocale>
#include <QPushButton>
#include <QTableView>

namespace {

// The step's text up to its first placeholder.
QString stepLead(const char* key) {
    // Keeps only section 0 of the translated text split at '%', so a step whose counts are filled
    // in later still matches by prefix; a text without '%' comes back whole.
    return LA_GetString(QString::fromLatin1(key)).section(u'%', 0, 0);
}

} // namespace

void MonitorCancelTest::init() {
    // Clears the record of shown message boxes so the check of shownKeys at the end of each row
    // sees only that row's messages.
    MessageBox::clearShown();
}

void MonitorCancelTest::cleanup() {
    // Retries until noWindowLeft holds, so a row that leaves a prompt or window open fails here
    // instead of in the row after it.
    QTRY_VERIFY(noWindowLeft());
}

void MonitorCancelTest::cancelAtEachStep_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QByteArray>("stepKey");
    QTest::addColumn<bool>("byEsc");
    // Rows for the first two step keys run against SlowReply and the pictures rows against
    // SlowContent; each Esc row repeats a button row with byEsc set.
    const int slow = int(PanelFault::SlowReply);
    const int slowPictures = int(PanelFault::SlowContent);
    QTest::newRow("grace") << slow << "MC1 md5slow M V" << QByteArray("STR_290060") << false;
    QTest::newRow("probing by Esc") << slow << "MC1 md5slow M V" << QByteArray("STR_290060") << true;
    QTest::newRow("reading the identity") << slow << "MC1 md5slow M V" << QByteArray("STR_290061") << false;
    QTest::newRow("pictures") << slowPictures << "MC1 md5slow M V" << QByteArray("STR_290062") << false;
    QTest::newRow("pictures by Esc") << slowPictures << "MC1 md5slow M V" << QByteArray("STR_290062") << true;
    // The row's panel is gone: the re-search is offered, and a silent panel holds the search.
    QTest::newRow("searching") << int(PanelFault::Silent) << "" << QByteArray("STR_290064") << false;
}

// Starts one panel, opens the window, waits out the first poll pass, clicks Monitor, waits until
// the line shows the row's step, cancels by button or Esc, and then checks that the window is idle
// and that nothing the cancelled step began was written or started, even two seconds later.
void MonitorCancelTest::cancelAtEachStep() {
    QFETCH(int, fault);
    QFETCH(QString, identity);
    QFETCH(QByteArray, stepKey);
    QFETCH(bool, byEsc);
    ProgramFolderFixture folder;
    PanelConfig config;
    // Without an identity the row's panel is not there and the search meets this one.
    config.address = panelAddress(identity.isEmpty() ? 5 : 0);
    config.identity = identity.toStdString();
    config.fault = PanelFault(fault);
    config.replyDelayMs = fault == int(PanelFault::SlowReply) ? 1500 : 50;
    config.trickleBytes = 16;
    // The picture is 64 * 1024 bytes, so the pictures step has content to count when it is
    // cancelled.
    config.pictures = {{"screen.png", std::string(64 * 1024, 'p')}};
    SimulatedPanel& panel = folder.startPanel(config);
    // The list holds one row at panelAddress(0); on the searching row the only panel sits at
    // panelAddress(5), so the link fails and the re-search is offered.
    folder.writeList({{panelAddress(0), "slow"}});
    COrvMonitorDlg window(folder.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Monitor is clicked only after the poller's first pass has ended, so the command does not
    // start while a pass is running.
    QTRY_VERIFY_WITH_TIMEOUT(!window.poller()->passRunning(), 10000);
    std::shared_ptr<bool> prompted;
    // Only the searching row meets the re-search prompt; clicking button "1" answers it, and
    // prompted is checked at the end to prove the prompt opened.
    if (identity.isEmpty())
        prompted = whenModalOpens<OrvMsgboxDlg>([](OrvMsgboxDlg* prompt) {
            QTest::mouseClick(prompt->findChild<QPushButton*>("1"), Qt::LeftButton);
        });

    pickRow(window, 0);
    // Taken before Monitor, so the check below sees requests made by the command rather than by
    // earlier polling.
    const std::size_t requestsBefore = panel.requests().size();
    QTest::mouseClick(buttonOf(&window, COrvMonitorDlg::IdMonitor), Qt::LeftButton);
    QVERIFY(window.commandRunning());
    MonitorProgressLine* line = window.progressLine();
    // Waits up to 20 s for the line to show the row's step, compared only up to its first
    // placeholder so the counts filled in later don't matter.
    QTRY_VERIFY_WITH_TIMEOUT(line->isVisible() && line->stepText().startsWith(stepLead(stepKey)), 20000);
    // Past the grace, the step's library call is in flight.
    if (QTest::currentDataTag() != QByteArray("grace"))
        QTRY_VERIFY_WITH_TIMEOUT(panel.requests().size() > requestsBefore || panel.connections() > 0, 10000);
    // The pictures' line counts what has arrived so far.
    if (stepKey == "STR_290062")
        QTRY_VERIFY_WITH_TIMEOUT(line->stepText() != LA_GetString(QStringLiteral("STR_290062"))
                                                         .arg(0)
                                                         .arg(MonitorProgressLine::dataSizeText(0)),
                                 5000);
    if (QTest::currentDataTag() == QByteArray("pictures"))
        saveScreenshot(&window, QStringLiteral("main-window-pictures"));
    // The pause and the wait for saving to end let any pending list write finish, so savedList is
    // the file as it stands before the cancel.
    QTest::qWait(200);
    QTRY_VERIFY(!window.panelModel()->saving());
    const QByteArray savedList = folder.readFile(QStringLiteral("HMIInfo.xml"));

    // Esc is sent to the table widget; the Cancel button is looked up by its id, turned into an
    // object name.
    if (byEsc)
        QTest::keyClick(window.table(), Qt::Key_Escape);
    else
        QTest::mouseClick(line->findChild<QPushButton*>(QString::number(MonitorProgressLine::IdCancel)),
                          Qt::LeftButton);
    // The command must be over within 500 ms of the cancel, without waiting for the slow panel.
    QTRY_VERIFY_WITH_TIMEOUT(!window.commandRunning(), 500);
    QVERIFY(window.isVisible());
    QVERIFY(!line->isVisible());
    // Polling resumes once the command is cancelled.
    QVERIFY(window.poller()->timerActive());

    // Whatever the cancelled calls bring later changes nothing.
    QTest::qWait(2000);
    // No arguments file means no viewer was started; no folder named after the identity's MD5 word
    // means no picture folder was left behind.
    QVERIFY(!QFile::exists(folder.temporary() + "/Telvane-args.txt"));
    QVERIFY(!QFile::exists(folder.temporary() + "/md5slow"));
    // Any directory left in the temporary folder fails the row, and its names go into the failure
    // text.
    const QStringList leftInCache = QDir(folder.temporary()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY2(leftInCache.isEmpty(), qPrintable(leftInCache.join(u' ')));
    // The list file must equal, byte for byte, the copy read before the cancel.
    QCOMPARE(folder.readFile(QStringLiteral("HMIInfo.xml")), savedList);
    // No message box may appear, except on the searching row, where the re-search shows messages
    // of its own.
    QVERIFY2(MessageBox::shownKeys() == QStringList() || identity.isEmpty(),
             qPrintable(MessageBox::shownKeys().join(u' ')));
    if (prompted)
        QVERIFY(*prompted);
    // Monitor is enabled again, so the next command can be started.
    QVERIFY(buttonOf(&window, COrvMonitorDlg::IdMonitor)->isEnabled());
}
