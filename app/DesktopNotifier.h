#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <deque>
#include <utility>

// Tells the operator through the desktop's notification service on the
// session bus. Every call is asynchronous: nothing waits for the bus, and
// with no bus or no service the notes are dropped without a word. The texts
// go as plain text (markup shown as written, no control characters). A per-user
// setting turns notes off.
class DesktopNotifier final : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    static bool enabled();
    static void setEnabled(bool enabled);

    void panelStoppedAnswering(const QString& address, const QString& remarks);
    void panelAnswersAgain(const QString& address, const QString& remarks);
    void notify(const QString& summary, const QString& body);

signals:
    // The service took a note (for tests and a status line).
    void delivered(uint id);

private:
    enum class Markup { Unknown, Asking, Shown, NotShown };
    void askCapabilities();
    void send(const QString& summary, const QString& body);

    QDBusConnection m_bus;
    Markup m_markup = Markup::Unknown;
    // Notes that wait for the service's answer about markup.
    std::deque<std::pair<QString, QString>> m_waiting;
};
