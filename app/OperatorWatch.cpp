/*
 * Wires a panel watch, its history file and a desktop notifier together as children of one object,
 * and keeps the watch in step with the panel list. Each finished status pass becomes results
 * carrying address, machine code, remarks and status for the rows still listed. The watch's
 * signals go straight to the history and the notifier. Any removal, reset or data change in the
 * model drops the watched addresses that no row holds any more.
 */
#include "OperatorWatch.h"

#include "DesktopNotifier.h"
#include "PanelHistory.h"
#include "PanelListModel.h"
#include "PanelStatus.h"
#include "PanelWatch.h"
#include "TextConversion.h"

OperatorWatch::OperatorWatch(PanelListModel& panels, QObject* parent)
    : QObject(parent), m_panels(panels), m_watch(new PanelWatch(&QDateTime::currentDateTime, this)),
      m_history(new PanelHistory(PanelHistory::defaultFilePath(), this)), m_notifier(new DesktopNotifier()) {
    // Created without a parent and adopted here, so it is deleted along with this object.
    m_notifier->setParent(this);
    connect(m_watch, &PanelWatch::changed, m_history, &PanelHistory::append);
    connect(m_watch, &PanelWatch::stoppedAnswering, m_notifier, &DesktopNotifier::panelStoppedAnswering);
    connect(m_watch, &PanelWatch::answersAgain, m_notifier, &DesktopNotifier::panelAnswersAgain);
    // A deleted row, or a row the re-search moved to another address.
    connect(&m_panels, &QAbstractItemModel::rowsRemoved, this, &OperatorWatch::forgetUnlisted);
    connect(&m_panels, &QAbstractItemModel::modelReset, this, &OperatorWatch::forgetUnlisted);
    connect(&m_panels, &QAbstractItemModel::dataChanged, this, &OperatorWatch::forgetUnlisted);
}

void OperatorWatch::passShown(const StatusPoller::Statuses& statuses) {
    QList<PanelWatch::Result> results;
    for (const auto& [address, probeResult] : statuses) {
        const int row = m_panels.rowOfAddress(address);
        const HMIInfo* record = m_panels.record(row);
        // A row deleted while the pass ran is no panel of the list any more.
        if (!record)
            continue;
        // The record's narrow strings are widened for the watch, and the probe result is turned
        // into a status.
        results.append({AnsiToWide(address), AnsiToWide(record->MachineCode), AnsiToWide(record->Remarks),
                        panelStatusFromProbe(probeResult)});
    }
    m_watch->passFinished(results);
}

QString OperatorWatch::sinceText(int row) const {
    const HMIInfo* record = m_panels.record(row);
    // A row without a record gives an empty text.
    return record ? m_watch->sinceText(AnsiToWide(record->IPAddr)) : QString();
}

void OperatorWatch::forgetUnlisted() {
    for (const QString& address : m_watch->addresses()) {
        // Each watched address is narrowed back to the form the model stores before it is looked
        // up.
        if (m_panels.rowOfAddress(WideToAnsi(address)) < 0)
            m_watch->forget(address);
    }
}
