/*
 * Registers an object under the freedesktop notification service name and path on a bus given by
 * its address, answers GetCapabilities with the list it was built with, and keeps every Notify
 * call as a Note whose returned id is its position, counting from 1. Each instance gets its own
 * numbered connection name, which the destructor drops.
 */
#include "NotificationServiceStandIn.h"

namespace {
int g_standIns = 0;
}

NotificationServiceStandIn::NotificationServiceStandIn(const QString& busAddress, QStringList capabilities)
    : m_connectionName(QStringLiteral("notification-stand-in-%1").arg(++g_standIns)),
      m_capabilities(std::move(capabilities)) {
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, m_connectionName);
    // registered is true only when both the object path and the service name were taken.
    m_registered =
        bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots) &&
        bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

NotificationServiceStandIn::~NotificationServiceStandIn() {
    QDBusConnection::disconnectFromBus(m_connectionName);
}

uint NotificationServiceStandIn::Notify(const QString& appName, uint, const QString&, const QString& summary,
                                        const QString& body, const QStringList&, const QVariantMap& hints, int) {
    m_notes.append(Note{appName, summary, body, hints});
    // Ids start at 1 and grow with each note; replacesId is ignored.
    return uint(m_notes.size());
}
