/*
 * Queues saves and drains them on the hand-over's pool, one task at a time. The draining flag, set
 * and cleared under the mutex, keeps a second task from starting while one runs.
 */
#include "ListSaveLane.h"

#include "ListFileLocation.h"
#include "TextConversion.h"
#include "WindowHandover.h"

void ListSaveLane::save(const QString& path, std::list<HMIInfo> records, std::function<void(bool)> delivered) {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(Save{path, std::move(records), std::move(delivered)});
    // A running drain picks this save up before it ends.
    if (m_draining)
        return;
    m_draining = true;
    // The task holds a shared_ptr to the lane, so the lane lives until the drain finishes, even
    // after its owner lets go.
    m_handover.start([lane = shared_from_this()] {
        lane->drain();
        return std::function<void()>();
    });
}

void ListSaveLane::drain() {
    std::unique_lock lock(m_mutex);
    while (!m_queue.empty()) {
        Save next = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        // The folder of a per-user list is made on its first save.
        ListFileLocation::makeFolderFor(next.path);
        std::string path = WideToAnsi(next.path);
        const bool saved = SaveHMIInfoToXml(&path, next.records) == 1;
        m_handover.deliver([delivered = std::move(next.delivered), saved] { delivered(saved); });
        lock.lock();
    }
    // This is cleared under the lock right after the queue is seen empty, so a save that arrives
    // later starts a new drain.
    m_draining = false;
    m_done.notify_all();
}

void ListSaveLane::waitUntilDone() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return !m_draining; });
}
