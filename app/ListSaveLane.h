#pragma once

#include <OrvMonitorDLL.h>

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

class WindowHandover;

// The saves of one panel list, run on the hand-over's pool one after the
// other in the order they were asked for, so the newest list is the one that
// stays. A save asked for is made even when its asker is gone by then.
class ListSaveLane final : public std::enable_shared_from_this<ListSaveLane> {
public:
    explicit ListSaveLane(WindowHandover& handover) : m_handover(handover) {}

    // `delivered(saved)` is handed to the window's thread once the list is written.
    void save(const QString& path, std::list<HMIInfo> records, std::function<void(bool saved)> delivered);
    // Blocks until every save asked for is made; they never wait for the window's thread.
    void waitUntilDone();

private:
    struct Save {
        QString path;
        std::list<HMIInfo> records;
        std::function<void(bool)> delivered;
    };
    void drain();

    WindowHandover& m_handover;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<Save> m_queue;
    bool m_draining = false;
};
