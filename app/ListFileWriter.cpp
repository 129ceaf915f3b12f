/*
 * Queues copies of the list and writes them in order on one worker thread. Each result comes back
 * through OffThread::deliver. It is dropped if the writer is gone by then, which is checked
 * through the shared QPointer that the callback keeps.
 */
#include "ListFileWriter.h"

#include "OffThread.h"
#include "TextConversion.h"

ListFileWriter::ListFileWriter(QObject* parent)
    : QObject(parent), m_self(std::make_shared<QPointer<ListFileWriter>>(this)) {
    OffThread::ready();
    m_worker = std::thread([this] { writeLoop(); });
}

ListFileWriter::~ListFileWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_changed.notify_all();
    }
    // join waits for the loop, which only returns once the queue is empty, so every queued write
    // finishes first.
    m_worker.join();
}

void ListFileWriter::setPath(const QString& path) {
    std::lock_guard lock(m_mutex);
    m_path = WideToAnsi(path);
}

void ListFileWriter::save(const std::list<HMIInfo>& records, std::function<void(bool)> written) {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(Write{m_path, records, std::move(written)});
    m_changed.notify_all();
}

void ListFileWriter::waitForWrites() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_queue.empty() && !m_writing; });
}

void ListFileWriter::writeLoop() {
    std::unique_lock lock(m_mutex);
    while (true) {
        // The writes asked for are done before the end.
        m_changed.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        // The queue is only empty here when quitting, because the wait lets nothing else through.
        if (m_queue.empty())
            return;
        Write write = std::move(m_queue.front());
        m_queue.pop_front();
        m_writing = true;
        // The lock is released during the write so that save can queue more meanwhile.
        lock.unlock();
        const bool saved = SaveHMIInfoToXml(&write.path, write.records) == 1;
        OffThread::deliver([self = m_self, written = std::move(write.written), saved] {
            // *self is null once the writer is destroyed, so a late result is dropped.
            if (*self && written)
                written(saved);
        });
        lock.lock();
        // m_writing, together with the queue, lets waitForWrites tell a write in progress from a
        // finished one.
        m_writing = false;
        m_changed.notify_all();
    }
}
