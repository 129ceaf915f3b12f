#include "StatusPoller.h"

#include "RowColours.h"
#include "TextConversion.h"

#include <OrvMonitorDLL.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTableWidget>
#include <QThread>

#include <chrono>

StatusPoller::StatusPoller(QTableWidget* table, QObject* parent) : QObject(parent), m_table(table) {
    m_timer.setInterval(kPollPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &StatusPoller::startTimedPass);
}

StatusPoller::~StatusPoller() {
    StopPoller(0);
}

void StatusPoller::startTimer() {
    m_timer.start(kPollPeriodMs);
}

template <typename F> auto StatusPoller::onWindowThread(F f) {
    if (QThread::currentThread() == thread())
        return f();
    decltype(f()) result{};
    QMetaObject::invokeMethod(
        this, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

void StatusPoller::runPass() {
    onWindowThread([this] {
        m_timer.stop();
        return 0;
    });
    int rows = onWindowThread([this] { return m_table->rowCount(); });
    for (int row = 0; row < rows && !m_cancel; ++row) {
        QString address = onWindowThread([this, row] {
            QTableWidgetItem* item = m_table->item(row, 2);
            return item ? item->text() : QString();
        });
        std::string narrow = WideToAnsi(address);
        int result = LinkEtherTest(&narrow);
        if (result == 1 || result == 2)
            g_rowColours.set(static_cast<std::uint32_t>(row), ColourOnline);
        else if (result == 0)
            g_rowColours.set(static_cast<std::uint32_t>(row), ColourOffline);
        rows = onWindowThread([this, row] {
            for (int column = 0; column < m_table->columnCount(); ++column)
                m_table->update(m_table->model()->index(row, column));
            return m_table->rowCount();
        });
    }
    // A cancelled pass leaves the timer to whoever stopped the poller.
    if (!m_cancel) {
        onWindowThread([this] {
            m_timer.start(kPollPeriodMs);
            return 0;
        });
    }
}

void StatusPoller::startTimedPass() {
    reapWorkers(false);
    ++m_runningWorkers;
    m_pollWorkers.emplace_back([this] {
        workerProcedure();
        --m_runningWorkers;
    });
}

void StatusPoller::workerProcedure() {
    {
        std::lock_guard lock(g_pollLock);
        if (!m_cancel)
            runPass();
    }
    QMetaObject::invokeMethod(this, &StatusPoller::passFinished, Qt::QueuedConnection);
}

void StatusPoller::reapWorkers(bool all) {
    // Finished workers are joined; with `all`, the caller has made sure they end.
    for (auto it = m_pollWorkers.begin(); it != m_pollWorkers.end();) {
        if (all || m_runningWorkers == 0) {
            it->join();
            it = m_pollWorkers.erase(it);
        } else {
            ++it;
        }
    }
}

void StatusPoller::StopPoller(int graceMs) {
    m_timer.stop();
    if (graceMs > 0) {
        QEventLoop grace;
        QTimer::singleShot(graceMs, &grace, &QEventLoop::quit);
        grace.exec(QEventLoop::ExcludeUserInputEvents);
    }
    m_cancel = true;
    while (m_runningWorkers > 0) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reapWorkers(true);
    m_cancel = false;
}
