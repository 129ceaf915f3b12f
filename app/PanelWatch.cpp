/*
 * Tracks each probed panel's state by address in m_panels. passFinished first records every
 * result, emitting changed for each new state. It then checks every panel for a due
 * stopped-answering or answers-again notice, and reports when the number of panels not online
 * moves. Times come from the injected m_clock.
 */
#include "PanelWatch.h"

#include <LanguageAPI.h>

// Example: 45 gives the seconds text with 45; 125 gives the minutes text with 2; 7385 gives the
// hours text with 2 and 3. Negative seconds show as 0.
QString durationText(qint64 seconds) {
    if (seconds < 60)
        return LA_GetString(QStringLiteral("STR_290046")).arg(qMax<qint64>(seconds, 0));
    if (seconds < 3600)
        return LA_GetString(QStringLiteral("STR_290045")).arg(seconds / 60);
    return LA_GetString(QStringLiteral("STR_290044")).arg(seconds / 3600).arg(seconds % 3600 / 60);
}

PanelWatch::PanelWatch(Clock clock, QObject* parent) : QObject(parent), m_clock(std::move(clock)) {}

void PanelWatch::passFinished(const QList<Result>& results) {
    // Counted before the whole pass, so one signal at most covers all of its results.
    const int countBefore = notAnsweringCount();
    const QDateTime now = m_clock();
    for (const Result& result : results)
        take(result, now);
    // Every known panel is checked, including those missing from this pass.
    for (auto panel = m_panels.begin(); panel != m_panels.end(); ++panel)
        tellIfDue(panel.key(), panel.value(), now);
    if (notAnsweringCount() != countBefore)
        emit notAnsweringCountChanged(notAnsweringCount());
}

void PanelWatch::forget(const QString& address) {
    const int countBefore = notAnsweringCount();
    m_panels.remove(address);
    if (notAnsweringCount() != countBefore)
        emit notAnsweringCountChanged(notAnsweringCount());
}

void PanelWatch::take(const Result& result, const QDateTime& now) {
    const bool known = m_panels.contains(result.address);
    // known is read before operator[], which inserts a default Panel for a new address.
    Panel& panel = m_panels[result.address];
    panel.remarks = result.remarks;
    const bool answers = result.status == PanelStatus::Online;
    // Counts passes in a row that were not online; NoAnswer and Offline both count.
    panel.missedPasses = answers ? 0 : panel.missedPasses + 1;
    // An unchanged state gives no change record, but a first answer still sets hasAnswered.
    if (known && panel.status == result.status) {
        panel.hasAnswered = panel.hasAnswered || answers;
        return;
    }
    // A panel seen for the first time has no previous state.
    PanelChange change{now, result.address, result.machineCode, result.remarks, result.status, std::nullopt};
    if (known)
        change.previous = panel.status;
    panel.status = result.status;
    panel.since = now;
    panel.hasAnswered = panel.hasAnswered || answers;
    emit changed(change);
}

void PanelWatch::tellIfDue(const QString& address, Panel& panel, const QDateTime& now) {
    // Requiring hasAnswered means a panel never seen online is never reported as stopped.
    const bool down = panel.hasAnswered && panel.missedPasses >= kMissedPassesToTell;
    const bool up = panel.status == PanelStatus::Online;
    const bool due = (down && !panel.toldDown) || (up && panel.toldDown);
    // Notices are at least kNotifyGapSeconds apart. A notice held back stays due, because toldDown
    // is unchanged, and is tried again on later passes.
    if (!due || (panel.lastTold.isValid() && panel.lastTold.secsTo(now) < kNotifyGapSeconds))
        return;
    // A notice for a panel that answers again leaves down false, which clears toldDown.
    panel.toldDown = down;
    panel.lastTold = now;
    if (down)
        emit stoppedAnswering(address, panel.remarks);
    else
        emit answersAgain(address, panel.remarks);
}

PanelStatus PanelWatch::status(const QString& address) const {
    // value() gives a default-constructed Panel for an unknown address.
    return m_panels.value(address).status;
}

QDateTime PanelWatch::since(const QString& address) const {
    return m_panels.value(address).since;
}

QString PanelWatch::sinceText(const QString& address) const {
    const auto panel = m_panels.constFind(address);
    if (panel == m_panels.cend())
        return LA_GetString(QStringLiteral("STR_290043"));
    const QDateTime now = m_clock();
    const QDateTime since = panel->since.toLocalTime();
    // Both dates are compared in local time. A change from today shows the time alone.
    const QString clock = since.date() == now.toLocalTime().date()
                              ? since.toString(QStringLiteral("HH:mm:ss"))
                              : since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // secsTo counts the seconds between the two instants, whatever their time zones.
    return panelStatusSinceText(panel->status, clock, durationText(panel->since.secsTo(now)));
}

int PanelWatch::notAnsweringCount() const {
    int count = 0;
    for (const Panel& panel : m_panels)
        count += panel.status != PanelStatus::Online ? 1 : 0;
    return count;
}

QString PanelWatch::captionWith(const QString& caption, int notAnswering) {
    // With no panel down, the caption is returned unchanged.
    return notAnswering > 0 ? LA_GetString(QStringLiteral("STR_290047")).arg(caption, QString::number(notAnswering))
                            : caption;
}
