#pragma once

#include "StatusPoller.h"

#include <QObject>
#include <QString>

class DesktopNotifier;
class PanelHistory;
class PanelListModel;
class PanelWatch;

// What the window keeps an eye on between the operator's looks: each status
// pass goes to the panel watch with the rows' machine codes and remarks; its
// changes go to the history, its drops and returns to the desktop. A panel
// that leaves the list is forgotten. Window's thread only.
class OperatorWatch final : public QObject {
    Q_OBJECT
public:
    OperatorWatch(PanelListModel& panels, QObject* parent = nullptr);

    void passShown(const StatusPoller::Statuses& statuses);
    PanelWatch& watch() const { return *m_watch; }
    PanelHistory& history() const { return *m_history; }
    DesktopNotifier& notifier() const { return *m_notifier; }
    // Since when the panel of `row` is in its state, or that no pass has reached it.
    QString sinceText(int row) const;

private:
    void forgetUnlisted();

    PanelListModel& m_panels;
    PanelWatch* m_watch = nullptr;
    PanelHistory* m_history = nullptr;
    DesktopNotifier* m_notifier = nullptr;
};
