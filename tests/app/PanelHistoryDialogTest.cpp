// A panel's last changes, from the history file to the dialog, pictured in
// both languages.

#include "AppTestSupport.h"
#include "WatchTests.h"

#include <PanelHistory.h>
#include <PanelHistoryDialog.h>

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

namespace {

// Builds a change for one fixed panel at 08:00 plus the given minutes on a fixed day, so minute 9
// gives 08:09:00.
PanelChange changeAt(int minute, PanelStatus status, std::optional<PanelStatus> previous) {
    return PanelChange{QDateTime(QDate(2026, 3, 14), QTime(8, 0)).addSecs(minute * 60),
                       "10.0.0.3",
                       "MC-3",
                       "Press 3",
                       status,
                       previous};
}

} // namespace

void PanelHistoryDialogTest::cleanup() {
    QVERIFY(useStartLanguage());
    QTRY_VERIFY(noWindowLeft());
}

// The title keeps the remark's angle brackets and drops its trailing newline; the empty label
// shows until changes arrive, after which the table lists them newest first, with no text in the
// previous column for the first change.
void PanelHistoryDialogTest::newestFirstAndEmpty() {
    USE_LANGUAGE("en_GB.UTF-8");
    PanelHistoryDialog dialog;
    dialog.setPanel("10.0.0.3", "Press <3>\n");
    QCOMPARE(dialog.windowTitle(), "History of Press <3> (10.0.0.3)");
    auto* empty = dialog.findChild<QLabel*>(QString::number(PanelHistoryDialog::IdEmpty));
    dialog.show();
    QVERIFY(empty->isVisible());
    dialog.setChanges({changeAt(0, PanelStatus::Online, std::nullopt),
                       changeAt(7, PanelStatus::NoAnswer, PanelStatus::Online),
                       changeAt(9, PanelStatus::Offline, PanelStatus::NoAnswer)});
    QVERIFY(!empty->isVisible());
    auto* table = dialog.findChild<QTableView*>(QString::number(PanelHistoryDialog::IdTable));
    QCOMPARE(table->model()->rowCount(), 3);
    // Row 0 is the minute-9 change even though it was given last, because the table orders newest
    // first.
    QVERIFY(table->model()->index(0, 0).data().toString().startsWith("2026-03-14 08:09:00"));
    QCOMPARE(table->model()->index(0, 1).data().toString(), "Offline");
    QCOMPARE(table->model()->index(0, 2).data().toString(), "No answer");
    QCOMPARE(table->model()->index(2, 1).data().toString(), "Online");
    QCOMPARE(table->model()->index(2, 2).data().toString(), QString());
    QTest::mouseClick(buttonOf(&dialog, PanelHistoryDialog::IdClose), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
}

// Sixty changes, one a minute from 08:00, plus one for another address; the dialog gets
// kRecentCount of this panel's changes, newest first, and with the 50 rows the checks below
// expect, they run from 08:59 down to 08:10, since 60 - 50 = 10.
void PanelHistoryDialogTest::lastFiftyFromTheHistory() {
    QTemporaryDir folder;
    PanelHistory history(folder.path() + "/history.jsonl");
    for (int minute = 0; minute < 60; ++minute)
        history.append(changeAt(minute, minute % 2 ? PanelStatus::Offline : PanelStatus::Online, std::nullopt));
    // A change for another address must not be counted.
    history.append(PanelChange{QDateTime::currentDateTime(), "10.0.0.4", "", "", PanelStatus::Online, std::nullopt});
    PanelHistoryDialog dialog;
    dialog.setPanel("10.0.0.3", "Press 3");
    // The changes come through recentRead rather than from requestRecent's return, so the count is
    // awaited with QTRY.
    connect(&history, &PanelHistory::recentRead, &dialog,
            [&dialog](const QString&, const QList<PanelChange>& changes) { dialog.setChanges(changes); });
    history.requestRecent("10.0.0.3");
    QTRY_COMPARE(dialog.shownChanges(), PanelHistory::kRecentCount);
    auto* table = dialog.findChild<QTableView*>(QString::number(PanelHistoryDialog::IdTable));
    QVERIFY(table->model()->index(0, 0).data().toString().startsWith("2026-03-14 08:59:00"));
    QVERIFY(table->model()->index(49, 0).data().toString().startsWith("2026-03-14 08:10:00"));
}

void PanelHistoryDialogTest::inBothLanguages_data() {
    addLanguageRows();
}

// Eight changes cycle Online, No answer and Offline every 13 minutes, each carrying the one before
// as its previous; an empty list is then pictured too.
void PanelHistoryDialogTest::inBothLanguages() {
    QFETCH(QByteArray, locale);
    QFETCH(QString, language);
    USE_LANGUAGE(locale);
    PanelHistoryDialog dialog;
    dialog.setPanel("10.77.0.31", "Press line 3");
    QList<PanelChange> changes;
    std::optional<PanelStatus> previous;
    for (int n = 0; n < 8; ++n) {
        const PanelStatus status =
            n % 3 == 0 ? PanelStatus::Online : (n % 3 == 1 ? PanelStatus::NoAnswer : PanelStatus::Offline);
        changes.append(changeAt(n * 13, status, previous));
        previous = status;
    }
    dialog.setChanges(changes);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The Close button must fit its text in each language.
    QVERIFY(buttonFitsItsText(buttonOf(&dialog, PanelHistoryDialog::IdClose)));
    saveScreenshot(&dialog, "history-dialog-" + language);
    dialog.setChanges({});
    saveScreenshot(&dialog, "history-dialog-empty-" + language);
}
