#pragma once

#include <QObject>
#include <QString>

#include <memory>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#endif

// Tells the operator through the desktop's notes: on Linux the notification
// service on the session bus (DesktopNotifierLinux.cpp), on Windows a balloon
// from the program's icon in the notification area (DesktopNotifierWindows.cpp).
// Every call is asynchronous: nothing waits for the desktop, and where it has no
// notes the notes are dropped without a word. The texts go as plain text (markup
// shown as written, no control characters). A per-user setting turns notes off.
class DesktopNotifier final : public QObject {
    Q_OBJECT
public:
#ifdef Q_OS_WIN
    explicit DesktopNotifier(QObject* parent = nullptr);
#else
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
#endif
    ~DesktopNotifier() override;

    static bool enabled();
    static void setEnabled(bool enabled);

    void panelStoppedAnswering(const QString& address, const QString& remarks);
    void panelAnswersAgain(const QString& address, const QString& remarks);
    void notify(const QString& summary, const QString& body);

signals:
    // The desktop took a note (for tests and a status line).
    void delivered(uint id);

private:
    // The desktop's side, one per platform half.
    class Channel;
    std::unique_ptr<Channel> m_channel;
};
