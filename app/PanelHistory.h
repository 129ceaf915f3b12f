#pragma once

#include "PanelChange.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class SerialLane;

// The history of panel states: $XDG_STATE_HOME/OrvMonitor/history.jsonl, one
// change a line. Writes and reads run on a serial lane, in the order they were
// asked for, so the caller never waits for the disk and a read sees every
// change appended before it. A failed write is reported once (until a write
// succeeds again) and never stops anything.
class PanelHistory final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRotateBytes = 1024 * 1024;
    static constexpr int kOlderFiles = 2;
    static constexpr int kRecentCount = 50;

    explicit PanelHistory(const QString& filePath = defaultFilePath(), QObject* parent = nullptr);
    ~PanelHistory() override;
    PanelHistory(const PanelHistory&) = delete;
    PanelHistory& operator=(const PanelHistory&) = delete;

    static QString defaultFilePath();
    QString filePath() const { return m_filePath; }

    void append(const PanelChange& change);
    // recentRead(address, changes) follows on this object's thread.
    void requestRecent(const QString& address);
    // Blocks until everything asked for is done.
    void waitForWork();

    // The worker's steps, usable on any thread. appendLine rotates first when
    // the line would take the file past kRotateBytes; on failure the file is
    // left as it was and `error` says why.
    static bool appendLine(const QString& filePath, const QByteArray& line, QString& error);
    // The last `count` changes of one address, oldest first, from the file and
    // its older copies; lines that are not changes are skipped.
    static QList<PanelChange> readRecent(const QString& filePath, const QString& address, int count = kRecentCount);

signals:
    void writeFailed(const QString& reason);
    void recentRead(const QString& address, const QList<PanelChange>& changes);

private:
    struct Writer;

    const QString m_filePath;
    // Made on this object's thread; read there only, when a result comes back.
    std::shared_ptr<QPointer<PanelHistory>> m_self;
    // The lane's jobs own what they touch, so they may outlive this object.
    std::shared_ptr<Writer> m_writer;
    std::shared_ptr<SerialLane> m_lane;
};
