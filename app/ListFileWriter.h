#pragma once

#include <OrvMonitorDLL.h>

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <list>

// Writes the panel list file off the window's thread, one write after the
// other in the order they were asked for, so the newest list is the one that
// stays. The program does not end before the writes asked for are done.
class ListFileWriter final : public QObject {
    Q_OBJECT
public:
    explicit ListFileWriter(QObject* parent = nullptr);
    ~ListFileWriter() override;
    ListFileWriter(const ListFileWriter&) = delete;
    ListFileWriter& operator=(const ListFileWriter&) = delete;

    void setPath(const QString& path) { m_path = path; }
    // Writes a copy of `records`; `written(saved)` runs on this object's thread afterwards.
    void save(const std::list<HMIInfo>& records, std::function<void(bool saved)> written);
    // Blocks until every write asked for is done (for tests and benchmarks).
    void waitForWrites();

private:
    QString m_path;
    QThreadPool m_queue;
};
