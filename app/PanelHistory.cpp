/*
 * Keeps the panel history file. append and requestRecent queue jobs on one serial lane, and each
 * job holds the shared Writer, so a read runs after every append posted before it. Read results
 * and write failures come back through the window handover, and they are emitted only while the
 * QPointer shared with the Writer still points at this object. appendLine moves the file into
 * numbered older copies once a line would take it past kRotateBytes, and readRecent walks those
 * copies oldest first.
 */
#include "PanelHistory.h"

#include "SerialLane.h"
#include "WindowHandover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The name of the n-th older copy: history.jsonl with 2 gives history.jsonl.2. Higher numbers are
// older.
QString olderFile(const QString& filePath, int n) {
    return filePath + u'.' + QString::number(n);
}

bool rotate(const QString& filePath, QString& error) {
    // The oldest copy goes first, so no rename below lands on an existing name, which
    // QFile::rename refuses. With kOlderFiles 2, .2 is removed, .1 becomes .2 and the current file
    // becomes .1.
    QFile::remove(olderFile(filePath, PanelHistory::kOlderFiles));
    // The loop counts down so each copy moves into a slot that has just been freed.
    for (int n = PanelHistory::kOlderFiles - 1; n >= 1; --n)
        if (QFile::exists(olderFile(filePath, n)))
            QFile::rename(olderFile(filePath, n), olderFile(filePath, n + 1));
    QFile current(filePath);
    // Only this last rename can fail the rotation. After it succeeds, the append that follows
    // opens a new current file.
    if (current.rename(olderFile(filePath, 1)))
        return true;
    error = current.errorString();
    return false;
}

// Lines of one file, read whole: a file is at most a little over kRotateBytes.
QList<QByteArray> linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 2 * kRotateBytes bytes are read. The split leaves an empty piece after the final
    // line feed, and fromJsonLine rejects that piece.
    return file.read(PanelHistory::kRotateBytes * 2).split('\n');
}

} // namespace

// The lane's side: touched by its jobs only, one at a time.
struct PanelHistory::Writer {
    QString filePath;
    WindowHandover& handover;
    // This is the same pointer as the history's m_self. When the history is destroyed the QPointer
    // turns null, so later deliveries emit nothing.
    std::shared_ptr<QPointer<PanelHistory>> self;
    // A failure was reported and no write has succeeded since.
    bool failureReported = false;

    void writeLine(const QByteArray& line) {
        QString error;
        // A success clears the flag, so the next failure is reported again.
        if (appendLine(filePath, line, error)) {
            failureReported = false;
            return;
        }
        // Repeated failures, such as every append to a full disk, raise writeFailed only once.
        if (failureReported)
            return;
        failureReported = true;
        // The reason is built on the lane's thread. The signal is emitted from the handover's
        // delivery, and only if the history still exists.
        handover.deliver([self = self, reason = filePath + QStringLiteral(": ") + error] {
            if (PanelHistory* history = *self)
                emit history->writeFailed(reason);
        });
    }
};

// m_self is declared before m_writer, so it is already made when the Writer copies it.
PanelHistory::PanelHistory(const QString& filePath, QObject* parent)
    : QObject(parent), m_filePath(filePath), m_self(std::make_shared<QPointer<PanelHistory>>(this)),
      m_writer(std::make_shared<Writer>(Writer{filePath, WindowHandover::instance(), m_self})),
      m_lane(std::make_shared<SerialLane>(WindowHandover::instance())) {}

// The changes asked for are written before the program ends.
PanelHistory::~PanelHistory() {
    // Blocks until the queued jobs finish. A read that completes delivers to a QPointer that is
    // null by then.
    m_lane->waitUntilDone();
}

QString PanelHistory::defaultFilePath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset or relative XDG_STATE_HOME is ignored, as the XDG base directory rules ask, and
    // ~/.local/state is used.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/OrvMonitor/history.jsonl");
}

void PanelHistory::append(const PanelChange& change) {
    // The line is made now, on the caller's thread. The job owns the Writer through a shared
    // pointer, so it can run after this object is gone.
    m_lane->post([writer = m_writer, line = change.toJsonLine()] { writer->writeLine(line); });
}

void PanelHistory::requestRecent(const QString& address) {
    m_lane->post([writer = m_writer, address] {
        // This runs after every append posted earlier, so its result includes them.
        QList<PanelChange> changes = readRecent(writer->filePath, address);
        writer->handover.deliver([self = writer->self, address, changes] {
            if (PanelHistory* history = *self)
                emit history->recentRead(address, changes);
        });
    });
}

void PanelHistory::waitForWork() {
    m_lane->waitUntilDone();
}

bool PanelHistory::appendLine(const QString& filePath, const QByteArray& line, QString& error) {
    const QFileInfo info(filePath);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath())) {
        error = QStringLiteral("cannot make the folder ") + info.absolutePath();
        return false;
    }
    // Only a non-empty file is rotated, so a single line larger than kRotateBytes still goes into
    // a fresh file. Example: a file of 1,048,000 bytes plus a line of 700 gives 1,048,700, which
    // is over 1,048,576, so the file rotates first.
    if (info.isFile() && info.size() > 0 && info.size() + line.size() > kRotateBytes && !rotate(filePath, error))
        return false;
    QFile file(filePath);
    // Unbuffered sends write() to the file directly, so its count is what the file took.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    // The size before the write, which is where a partly written line is cut back to.
    const qint64 before = file.size();
    if (file.write(line) == line.size())
        return true;
    error = file.errorString();
    // A part of a line would join the next one; the file stays as it was.
    file.resize(before);
    return false;
}

QList<PanelChange> PanelHistory::readRecent(const QString& filePath, const QString& address, int count) {
    QList<PanelChange> changes;
    // The loop goes from .2 down to the current file, so matches come out oldest first.
    for (int n = kOlderFiles; n >= 0; --n) {
        for (const QByteArray& line : linesOf(n == 0 ? filePath : olderFile(filePath, n))) {
            std::optional<PanelChange> change = PanelChange::fromJsonLine(line);
            if (change && change->address == address)
                changes.append(*change);
        }
    }
    // Keeps the newest count entries. With 70 matches and count 50, the first 20 are removed.
    if (changes.size() > count)
        changes.remove(0, changes.size() - count);
    return changes;
}
