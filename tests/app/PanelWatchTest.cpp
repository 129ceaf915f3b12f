// States over poll passes: what is a change, since when, how many do not
// answer, and when the operator is told. The clock is the test's own.

#include "WatchTests.h"

#include <PanelWatch.h>

#include <QSignalSpy>
#include <QTest>

namespace {

// A start without an offset; every time in this file is measured from it.
const QDateTime kStart(QDate(2026, 3, 14), QTime(10, 32, 5));
constexpr int kPassSeconds = 5;

// 'o' means Online, 'n' means NoAnswer, and any other letter means Offline.
PanelStatus statusOf(QChar letter) {
    if (letter == u'o')
        return PanelStatus::Online;
    return letter == u'n' ? PanelStatus::NoAnswer : PanelStatus::Offline;
}

PanelWatch::Result resultOf(const QString& address, QChar letter) {
    return PanelWatch::Result{address, "MC-" + address.section(u'.', 3), "remark " + address, statusOf(letter)};
}

} // namespace

void PanelWatchTest::cleanup() {
    QVERIFY(useStartLanguage());
}

void PanelWatchTest::changesAndFirstStates() {
    QDateTime now = kStart;
    // The watch reads the time through this lambda, so the test moves the clock by changing now.
    PanelWatch watch([&now] { return now; });
    QSignalSpy changed(&watch, &PanelWatch::changed);
    QVERIFY(!watch.reached("10.0.0.1"));

    // On the first pass every panel gets a change with no previous status, even one that is
    // Offline.
    watch.passFinished({resultOf("10.0.0.1", u'o'), resultOf("10.0.0.2", u'x')});
    QCOMPARE(changed.count(), 2);
    const auto first = changed[0][0].value<PanelChange>();
    QCOMPARE(first.address, "10.0.0.1");
    QCOMPARE(first.machineCode, "MC-1");
    QCOMPARE(first.remarks, "remark 10.0.0.1");
    QCOMPARE(first.status, PanelStatus::Online);
    QCOMPARE(first.time, kStart);
    QVERIFY(!first.previous);
    QVERIFY(!changed[1][0].value<PanelChange>().previous);

    now = now.addSecs(kPassSeconds);
    watch.passFinished({resultOf("10.0.0.1", u'o'), resultOf("10.0.0.2", u'x')});
    // The same states again produce no change.
    QCOMPARE(changed.count(), 2);

    now = now.addSecs(kPassSeconds);
    watch.passFinished({resultOf("10.0.0.1", u'n'), resultOf("10.0.0.2", u'x')});
    QCOMPARE(changed.count(), 3);
    const auto third = changed[2][0].value<PanelChange>();
    QCOMPARE(third.status, PanelStatus::NoAnswer);
    QCOMPARE(third.previous, std::optional<PanelStatus>(PanelStatus::Online));
    QCOMPARE(watch.since("10.0.0.1"), now);
    QCOMPARE(watch.since("10.0.0.2"), kStart);
    QCOMPARE(watch.status("10.0.0.1"), PanelStatus::NoAnswer);
}

void PanelWatchTest::whenToTell_data() {
    QTest::addColumn<QString>("passes");
    QTest::addColumn<QStringList>("told");
    // One letter a pass, five seconds apart: o answers, n connected without answer, x no connection.
    QTest::newRow("never answered") << "xxxxxx" << QStringList();
    QTest::newRow("one missed pass") << "oxoxoxo" << QStringList();
    QTest::newRow("two missed passes") << "oxx" << QStringList{"down@10"};
    QTest::newRow("connected without answer") << "onn" << QStringList{"down@10"};
    QTest::newRow("either kind of miss") << "onxx" << QStringList{"down@10"};
    QTest::newRow("back after the gap") << "oxxxxxxxxo" << QStringList{"down@10", "up@45"};
    QTest::newRow("back within the gap waits for it") << "oxxoooooooo" << QStringList{"down@10", "up@40"};
    QTest::newRow("down again before the gap ends") << "oxxoxxxxxxxx" << QStringList{"down@10"};
    QTest::newRow("flapping for two minutes")
        << QString("ooxx").repeated(6) << QStringList{"down@15", "up@45", "down@75", "up@105"};
}

void PanelWatchTest::whenToTell() {
    QFETCH(QString, passes);
    QFETCH(QStringList, told);
    QDateTime now = kStart;
    PanelWatch watch([&now] { return now; });
    QStringList notes;
    // Each notice is stamped with the seconds from kStart at the pass that raised it, since now
    // moves only after passFinished.
    connect(&watch, &PanelWatch::stoppedAnswering, this, [&](const QString& address, const QString& remarks) {
        QCOMPARE(address, "10.0.0.9");
        QCOMPARE(remarks, "remark 10.0.0.9");
        notes << QStringLiteral("down@%1").arg(kStart.secsTo(now));
    });
    connect(&watch, &PanelWatch::answersAgain, this,
            [&](const QString&, const QString&) { notes << QStringLiteral("up@%1").arg(kStart.secsTo(now)); });
    for (QChar letter : passes) {
        // A steady neighbour is never told about.
        watch.passFinished({resultOf("10.0.0.9", letter), resultOf("10.0.0.8", u'o')});
        now = now.addSecs(kPassSeconds);
    }
    QCOMPARE(notes, told);
}

void PanelWatchTest::sinceText_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QChar>("state");
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("online for hours") << QByteArray("en_GB.UTF-8") << QChar(u'o') << 7380 + 59
                                      << "Online since 10:32:05, 2 h 3 min";
    QTest::newRow("no answer for minutes")
        << QByteArray("en_GB.UTF-8") << QChar(u'n') << 330 << "No answer since 10:32:05, 5 min";
    QTest::newRow("offline for seconds") << QByteArray("en_GB.UTF-8") << QChar(u'x') << 40
                                         << "Offline since 10:32:05, 40 s";
    QTest::newRow("since yesterday") << QByteArray("en_GB.UTF-8") << QChar(u'o') << 86400 + 60
                                     << "Online since 2026-03-14 10:32:05, 24 h 1 min";
    QTest::newRow("Chinese") << QByteArray("C.UTF-8") << QChar(u'o') << 7380
                             << QStringLiteral("在线，自 10:32:05 起，已 2 小时 3 分钟");
}

void PanelWatchTest::sinceText() {
    QFETCH(QByteArray, locale);
    QFETCH(QChar, state);
    QFETCH(int, elapsed);
    QFETCH(QString, expected);
    USE_LANGUAGE(locale);
    QDateTime now = kStart;
    PanelWatch watch([&now] { return now; });
    // Before any pass, the text says the panel has not been reached, in the chosen language.
    QCOMPARE(watch.sinceText("10.0.0.1"), locale.startsWith("en") ? "No status pass has reached this panel yet."
                                                                  : QStringLiteral("尚无状态检测到达此面板。"));
    watch.passFinished({resultOf("10.0.0.1", state)});
    // A second pass halfway with the same state must not move "since".
    now = now.addSecs(elapsed / 2);
    watch.passFinished({resultOf("10.0.0.1", state)});
    // The clock is set to exactly kStart plus elapsed before the text is read.
    now = kStart.addSecs(elapsed);
    QCOMPARE(watch.sinceText("10.0.0.1"), expected);
}

void PanelWatchTest::notAnsweringCount() {
    QDateTime now = kStart;
    PanelWatch watch([&now] { return now; });
    QSignalSpy count(&watch, &PanelWatch::notAnsweringCountChanged);
    watch.passFinished({resultOf("10.0.0.1", u'o'), resultOf("10.0.0.2", u'n'), resultOf("10.0.0.3", u'x')});
    // Both NoAnswer and Offline count as not answering.
    QCOMPARE(watch.notAnsweringCount(), 2);
    QCOMPARE(count.count(), 1);
    QCOMPARE(count[0][0].toInt(), 2);
    // A pass that reached only some panels leaves the others as they were.
    watch.passFinished({resultOf("10.0.0.2", u'x')});
    QCOMPARE(count.count(), 1);
    // forget removes the panel from the count, which sends the second signal; the last pass sends
    // the third.
    watch.forget("10.0.0.3");
    QCOMPARE(watch.notAnsweringCount(), 1);
    QVERIFY(!watch.reached("10.0.0.3"));
    watch.passFinished({resultOf("10.0.0.2", u'o')});
    QCOMPARE(watch.notAnsweringCount(), 0);
    QCOMPARE(count.count(), 3);
    QCOMPARE(count[2][0].toInt(), 0);
}

void PanelWatchTest::captionCount() {
    USE_LANGUAGE("en_GB.UTF-8");
    // With a count of zero the caption is unchanged.
    QCOMPARE(PanelWatch::captionWith("HMI Monitor V1.0.0", 0), "HMI Monitor V1.0.0");
    QCOMPARE(PanelWatch::captionWith("HMI Monitor V1.0.0", 3), "HMI Monitor V1.0.0 (3 not answering)");
    // A caption that holds a placeholder of its own keeps it.
    QCOMPARE(PanelWatch::captionWith("list %1", 2), "list %1 (2 not answering)");
}
