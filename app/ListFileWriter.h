#pragma once

#include <OrvMonitorDLL.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Writes the panel list file off the window's thread, on one worker thread
// of its own, one write after the other in the order they were asked for, so
// the newest list is the one that stays. Its end waits for the writes asked
// for, so the program does not end before the list is written.
class ListFileWriter final : public QObject {
    Q_OBJECT
public:
    explicit ListFileWriter(QObject* parent = nullptr);
    ~ListFileWriter() override;
    ListFileWriter(const ListFileWriter&) = delete;
    ListFileWriter& operator=(const ListFileWriter&) = delete;

    void setPath(const QString& path);
    // Writes a copy of `records`; `written(saved)` runs on this object's thread afterwards.
    void save(const std::list<HMIInfo>& records, std::function<void(bool saved)> written);
    // Blocks until every write asked for is done (for tests and benchmarks).
    void waitForWrites();

private:
    struct Write {
        std::string path;
        std::list<HMIInfo> records;
        std::function<void(bool)> written;
    };
    void writeLoop();

    std::string m_path;
    // Made on this object's thread; read there only, when a result comes back.
    std::shared_ptr<QPointer<ListFileWriter>> m_self;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Write> m_queue;
    bool m_writing = false;
    bool m_quit = false;
    std::thread m_worker;
};
