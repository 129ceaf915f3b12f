#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// Takes the place of the desktop's notification service on a bus of the
// test's own, and records what it was given.
class NotificationServiceStandIn final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Note {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
    };

    NotificationServiceStandIn(const QString& busAddress, QStringList capabilities);
    ~NotificationServiceStandIn() override;
    bool registered() const { return m_registered; }
    const QList<Note>& notes() const { return m_notes; }

public slots:
    QStringList GetCapabilities() const { return m_capabilities; }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);

private:
    QString m_connectionName;
    QStringList m_capabilities;
    QList<Note> m_notes;
    bool m_registered = false;
};
