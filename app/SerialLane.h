#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class WindowHandover;

// Work that must stay in order off the window's thread (a list's saves, the
// history's writes): the jobs posted run on the hand-over's pool one after the
// other, in the order they were posted, and no pool thread is held while the
// lane is idle. A job posted runs even when its poster is gone by then; what
// it brings back goes through the hand-over's deliver.
class SerialLane final : public std::enable_shared_from_this<SerialLane> {
public:
    explicit SerialLane(WindowHandover& handover) : m_handover(handover) {}

    void post(std::function<void()> job);
    // Blocks until every job posted so far has run; jobs never wait for the window's thread.
    void waitUntilDone();
    WindowHandover& handover() const { return m_handover; }

private:
    void drain();

    WindowHandover& m_handover;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_queue;
    bool m_draining = false;
};
