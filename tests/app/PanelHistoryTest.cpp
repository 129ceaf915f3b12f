// The history file: its lines, where it lives, its rotation, reading a
// panel's last changes, and file systems that refuse the write.

#include "AppTestPlatform.h"
#include "FileSizeLimit.h"
#include "SmallFileSystem.h"
#include "WatchTests.h"

#include <PanelHistory.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A fixed start with a +08:00 offset, so the written time must keep its offset, as the check
// "2026-03-14T10:32:05+08:00" shows.
const QDateTime kStart(QDate(2026, 3, 14), QTime(10, 32, 5), Qt::OffsetFromUTC, 8 * 3600);

// Builds the change n seconds after kStart with remarks "press n", so tests can read order from
// the remarks. For example, changeOf(a, 11) is at 10:32:16 with remarks "press 11". The previous
// status is always Offline.
PanelChange changeOf(const QString& address, int n, PanelStatus status = PanelStatus::Online) {
    return PanelChange{kStart.addSecs(n),   address, QStringLiteral("MC-1"), QStringLiteral("press %1").arg(n), status,
                       PanelStatus::Offline};
}

// Returns an empty array for an absent path or for a folder, thanks to the isFile check.
// Before-and-after comparisons therefore also work when the history path is made a directory.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Open and write results are not checked; this only seeds files for the tests.
void writeAll(const QString& path, const QByteArray& content) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
}

} // namespace

// Fixes the language before each test, so text that depends on the locale is the same for every
// run.
void PanelHistoryTest::init() {
    USE_LANGUAGE("C.UTF-8");
}

// The history file sits under folders that do not exist yet, so append must create them. The test
// relies on waitForWork to have both lines on disk before it reads the file.
void PanelHistoryTest::linesAreJsonWithPlainTexts() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/deep/er/history.jsonl";
    PanelHistory history(path);
    PanelChange first{kStart,      "10.0.0.7", "MC\x1b[31m\"9\"", "a\tb\r\nc\u202Eevil\\<b>", PanelStatus::Online,
                      std::nullopt};
    PanelChange second = first;
    second.status = PanelStatus::NoAnswer;
    second.previous = PanelStatus::Online;
    second.time = QDateTime(QDate(2026, 3, 14), QTime(1, 2, 3), Qt::OffsetFromUTC, -(3 * 3600 + 1800));
    history.append(first);
    history.append(second);
    history.waitForWork();

    const QByteArray content = readAll(path);
    QVERIFY(content.endsWith('\n'));
    // Dropping the final newline keeps split from adding an empty last element, so exactly two
    // lines remain.
    const QList<QByteArray> lines = content.chopped(1).split('\n');
    QCOMPARE(lines.size(), 2);
    // Across the whole file, newline is the only byte allowed below 0x20.
    for (char c : content)
        QVERIFY2(c == '\n' || static_cast<unsigned char>(c) >= 0x20, "a control character in the file");
    const QJsonObject one = QJsonDocument::fromJson(lines[0]).object();
    const QJsonObject two = QJsonDocument::fromJson(lines[1]).object();
    // QJsonObject::keys is sorted, so this pins the exact key set. It also shows "previous" is
    // written as null rather than left out.
    QCOMPARE(one.keys(), QStringList({"address", "machine_code", "previous", "remarks", "status", "time"}));
    QCOMPARE(one["time"].toString(), "2026-03-14T10:32:05+08:00");
    // -(3*3600+1800) = -12600 s, which must come out as "-03:30": half-hour offsets are kept.
    QCOMPARE(two["time"].toString(), "2026-03-14T01:02:03-03:30");
    QCOMPARE(one["address"].toString(), "10.0.0.7");
    QCOMPARE(one["machine_code"].toString(), "MC [31m\"9\"");
    // Each control or formatting character becomes one space, so "\r\n" gives two spaces. The
    // backslash and angle brackets stay as they are.
    QCOMPARE(one["remarks"].toString(), "a b  c evil\\<b>");
    QCOMPARE(one["status"].toString(), "online");
    QVERIFY(one["previous"].isNull());
    QCOMPARE(two["status"].toString(), "no-answer");
    QCOMPARE(two["previous"].toString(), "online");

    // The result is oldest first, so read[1] is the second append and keeps its own time and
    // previous status.
    const QList<PanelChange> read = PanelHistory::readRecent(path, "10.0.0.7");
    QCOMPARE(read.size(), 2);
    QCOMPARE(read[1].time, second.time);
    QCOMPARE(read[1].previous, std::optional<PanelStatus>(PanelStatus::Online));
    QCOMPARE(read[0].previous, std::optional<PanelStatus>());
}

void PanelHistoryTest::fileFollowsTheStateFolder_data() {
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QString>("expected");
    const QString home = QDir::homePath();
    QTest::newRow("set") << QByteArray("/srv/state") << "/srv/state/OrvMonitor/history.jsonl";
    QTest::newRow("unset") << QByteArray() << home + "/.local/state/OrvMonitor/history.jsonl";
    // A relative value is not used; the path falls back to the home folder's .local/state.
    QTest::newRow("relative is ignored") << QByteArray("state") << home + "/.local/state/OrvMonitor/history.jsonl";
}

void PanelHistoryTest::fileFollowsTheStateFolder() {
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, expected);
    // The value seen before is written back after defaultFilePath, so later tests see it.
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    if (stateHome.isEmpty())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", stateHome);
    const QString path = PanelHistory::defaultFilePath();
    qputenv("XDG_STATE_HOME", saved);
    QCOMPARE(path, expected);
}

void PanelHistoryTest::rotatesKeepingTwoOlderFiles() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/history.jsonl";
    const QByteArray line = QByteArray(999, 'x') + '\n';
    QString error;
    // Three and a half files' worth: the oldest file's lines are dropped.
    const int lines = int(PanelHistory::kRotateBytes / line.size()) * 7 / 2;
    for (int n = 0; n < lines; ++n)
        QVERIFY2(PanelHistory::appendLine(path, line, error), qPrintable(error));
    for (const QString& name : {path, path + ".1", path + ".2"}) {
        const qint64 size = QFileInfo(name).size();
        QVERIFY2(size > 0 && size <= PanelHistory::kRotateBytes, qPrintable(name));
        // Every file holds whole lines only: rotation never splits a line.
        QCOMPARE(size % line.size(), 0);
    }
    QVERIFY(!QFile::exists(path + ".3"));
    // The ".1" file is full, holding as many whole 1000-byte lines as fit in kRotateBytes.
    QCOMPARE(QFileInfo(path + ".1").size(), PanelHistory::kRotateBytes / line.size() * line.size());
}

void PanelHistoryTest::lastFiftyOfOneAddressSkippingBadLines() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/history.jsonl";
    QByteArray older, current;
    for (int n = 0; n < 30; ++n)
        older += changeOf("10.0.0.1", n).toJsonLine() + changeOf("10.0.0.2", n).toJsonLine();
    // Three invalid lines. The object with only an address must be skipped too: if it counted, the
    // first result would be "press 12".
    current += "not json\n{\"address\":\"10.0.0.1\"}\n[1,2]\n";
    for (int n = 30; n < 60; ++n)
        current += changeOf("10.0.0.1", n).toJsonLine() + "{broken\n";
    // This unterminated line is still read, since the last result is "press 60".
    current += changeOf("10.0.0.1", 60).toJsonLine().chopped(1); // no line end: a write cut short
    // ".2" is never reached: the 50 results are found in the newer two files.
    writeAll(path + ".2", changeOf("10.0.0.1", -1).toJsonLine());
    writeAll(path + ".1", older);
    writeAll(path, current);

    const QList<PanelChange> recent = PanelHistory::readRecent(path, "10.0.0.1");
    // 50 results are press 11 to 60: 19 from ".1" (11 to 29), 30 from the current file and the cut
    // line.
    QCOMPARE(recent.size(), PanelHistory::kRecentCount);
    QCOMPARE(recent.first().remarks, "press 11");
    QCOMPARE(recent.last().remarks, "press 60");
    for (const PanelChange& change : recent)
        QCOMPARE(change.address, "10.0.0.1");
    QCOMPARE(PanelHistory::readRecent(path, "10.0.0.2").size(), 30);
    QVERIFY(PanelHistory::readRecent(path, "10.0.0.3").isEmpty());
    // A missing file yields an empty list, not a failure.
    QVERIFY(PanelHistory::readRecent(folder.path() + "/absent.jsonl", "10.0.0.1").isEmpty());
}

void PanelHistoryTest::readFollowsTheWritesAskedBefore() {
    QTemporaryDir folder;
    PanelHistory history(folder.path() + "/history.jsonl");
    // The request is queued after the 60 appends, so the read sees every one of them.
    QSignalSpy read(&history, &PanelHistory::recentRead);
    for (int n = 0; n < 60; ++n)
        history.append(changeOf("10.0.0.5", n));
    history.requestRecent("10.0.0.5");
    QTRY_COMPARE(read.count(), 1);
    QCOMPARE(read[0][0].toString(), "10.0.0.5");
    const auto changes = read[0][1].value<QList<PanelChange>>();
    // Capped at 50 of the 60, newest last: press 10 to 59.
    QCOMPARE(changes.size(), 50);
    QCOMPARE(changes.last().remarks, "press 59");
}

void PanelHistoryTest::endWritesWhatWasAsked() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/history.jsonl";
    {
        PanelHistory history(path);
        // The history is destroyed at the end of this scope, and destruction must still write all
        // 100 queued appends.
        for (int n = 0; n < 100; ++n)
            history.append(changeOf("10.0.0.1", n));
    }
    // A limit of 1000 keeps the default cap from hiding any of the 100.
    QCOMPARE(PanelHistory::readRecent(path, "10.0.0.1", 1000).size(), 100);
}

void PanelHistoryTest::failedWriteIsReportedOnce_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("the file is a folder") << "folder";
    QTest::newRow("read-only file system") << "read-only";
    QTest::newRow("full disk") << "full";
    QTest::newRow("folder cannot be made") << "no-folder";
#ifdef Q_OS_WIN
    QTest::newRow("held open without sharing") << "held";
#endif
}

void PanelHistoryTest::failedWriteIsReportedOnce() {
    QFETCH(QString, fault);
#ifdef Q_OS_WIN
    if (fault == "full")
        QSKIP("Windows mounts no small file system to fill");
#endif
    if (const char* writable = AppTestPlatform::readOnlyFilesWritable(); writable && fault == "read-only")
        QSKIP(writable);
    QTemporaryDir folder;
    // An 8k file system, so "full" and "read-only" can be produced for real.
    SmallFileSystem small(folder.path() + "/fs", "size=8k");
    QVERIFY2(small.mounted(), "needs netns-run.sh");
    QString path = folder.path() + "/fs/history.jsonl";
    if (fault == "folder")
        QVERIFY(QDir().mkpath(path));
    if (fault == "read-only" || fault == "held")
        writeAll(path, changeOf("10.0.0.1", 0).toJsonLine());
    if (fault == "read-only")
        QVERIFY(small.makeReadOnly());
    if (fault == "full")
        writeAll(folder.path() + "/fs/filler", QByteArray(8192, 'f'));
    if (fault == "no-folder") {
        // A plain file where a parent folder is needed, so the folder cannot be created.
        writeAll(folder.path() + "/fs/file", "x");
        path = folder.path() + "/fs/file/OrvMonitor/history.jsonl";
    }
    // Read before any append. For the folder and no-folder cases readAll gives empty, and the
    // comparison later still holds.
    const QByteArray before = readAll(path);
    std::shared_ptr<void> held;
    if (fault == "held")
        QVERIFY(held = AppTestPlatform::holdOpenWithoutSharing(path));

    PanelHistory history(path);
    QSignalSpy failed(&history, &PanelHistory::writeFailed);
    for (int n = 0; n < 3; ++n)
        history.append(changeOf("10.0.0.1", n));
    history.waitForWork();
    // Three failing appends give one report, and its text starts with the path and ": ".
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(failed[0][0].toString().startsWith(path + ": "));
    // The handle is released before the file is read back for comparison.
    held.reset();
    QCOMPARE(readAll(path), before);
    history.requestRecent("10.0.0.1");
    QSignalSpy read(&history, &PanelHistory::recentRead);
    QTRY_COMPARE(read.count(), 1);
    // The read request after the failure brings no further report.
    QCOMPARE(failed.count(), 1);
}

// A file size limit makes a write stop part-way, as a full disk does.
void PanelHistoryTest::fullDiskLeavesNoPartLine() {
#ifdef Q_OS_WIN
    // Without a size limit there is no way here to make a write stop part-way.
    QSKIP("Windows has no file size limit to stop a write part-way");
#endif
    QTemporaryDir folder;
    const QString path = folder.path() + "/history.jsonl";
    PanelHistory history(path);
    QSignalSpy failed(&history, &PanelHistory::writeFailed);
    history.append(changeOf("10.0.0.1", 0));
    history.waitForWork();
    const QByteArray before = readAll(path);

    {
        // Only 20 more bytes are allowed, fewer than a whole line. The file must stay byte-equal
        // afterwards, so no part line may remain.
        const FileSizeLimit limit(before.size() + 20);
        QVERIFY(limit.active());
        history.append(changeOf("10.0.0.1", 1));
        history.append(changeOf("10.0.0.1", 2));
        // The writes must finish while the limit is still active, before it ends with the scope.
        history.waitForWork();
    }
    QCOMPARE(readAll(path), before);
    // Two cut-short appends give one report.
    QTRY_COMPARE(failed.count(), 1);

    // Room again: writing goes on, and the next failure is told again.
    history.append(changeOf("10.0.0.1", 3));
    history.waitForWork();
    // 2 = changes 0 and 3; changes 1 and 2 are lost, not written later.
    QCOMPARE(PanelHistory::readRecent(path, "10.0.0.1").size(), 2);
    QFile::remove(path);
    // Replacing the file by a folder forces a new failure. The count reaching 2 shows reporting
    // starts again after a write succeeds.
    QVERIFY(QDir().mkpath(path));
    history.append(changeOf("10.0.0.1", 4));
    QTRY_COMPARE(failed.count(), 2);
}

void PanelHistoryTest::hostileTextsStayPlainJson_data() {
    // Rows of a hostile text and the plain form it must become.
    addHostileTextRows();
}

void PanelHistoryTest::hostileTextsStayPlainJson() {
    QFETCH(QString, hostile);
    QFETCH(QString, plain);
    QTemporaryDir folder;
    const QString path = folder.path() + "/history.jsonl";
    PanelHistory history(path);
    history.append(PanelChange{kStart, "10.0.0.8", hostile, hostile, PanelStatus::Offline, std::nullopt});
    history.waitForWork();

    const QByteArray content = readAll(path);
    // Exactly one newline: line breaks inside the texts must not split the record.
    QCOMPARE(content.count('\n'), 1);
    QVERIFY(content.endsWith('\n'));
    for (char c : content.chopped(1))
        QVERIFY2(static_cast<unsigned char>(c) >= 0x20, "a control character in the file");
    QJsonParseError error;
    const QJsonObject line = QJsonDocument::fromJson(content, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(line["remarks"].toString(), plain);
    QCOMPARE(line["machine_code"].toString(), plain);
    const QList<PanelChange> read = PanelHistory::readRecent(path, "10.0.0.8");
    QCOMPARE(read.size(), 1);
    // Reading back gives the plain form, not the hostile text.
    QCOMPARE(read[0].remarks, plain);
}
