#include "DesktopNotifier.h"

#include "PlainText.h"

#include <LanguageAPI.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSettings>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kEnabledKey = QStringLiteral("notifications/enabled");
// Per user: ~/.config/OrvMonitor/OrvMonitor.conf.
const QString kSettingsName = QStringLiteral("OrvMonitor");

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {}

bool DesktopNotifier::enabled() {
    return QSettings(kSettingsName, kSettingsName).value(kEnabledKey, true).toBool();
}

void DesktopNotifier::setEnabled(bool enabled) {
    QSettings(kSettingsName, kSettingsName).setValue(kEnabledKey, enabled);
}

void DesktopNotifier::panelStoppedAnswering(const QString& address, const QString& remarks) {
    notify(LA_GetString(QStringLiteral("STR_290048")),
           LA_GetString(QStringLiteral("STR_290049")).arg(plainText(remarks), plainText(address)));
}

void DesktopNotifier::panelAnswersAgain(const QString& address, const QString& remarks) {
    notify(LA_GetString(QStringLiteral("STR_290050")),
           LA_GetString(QStringLiteral("STR_290051")).arg(plainText(remarks), plainText(address)));
}

void DesktopNotifier::notify(const QString& summary, const QString& body) {
    if (!enabled() || !m_bus.isConnected())
        return;
    if (m_markup == Markup::Shown || m_markup == Markup::NotShown) {
        send(summary, body);
        return;
    }
    m_waiting.emplace_back(summary, body);
    askCapabilities();
}

void DesktopNotifier::askCapabilities() {
    if (m_markup == Markup::Asking)
        return;
    m_markup = Markup::Asking;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QStringList> reply = *finished;
        if (reply.isError()) {
            // No service: these notes are dropped; the next one asks again.
            m_markup = Markup::Unknown;
            m_waiting.clear();
            return;
        }
        m_markup = reply.value().contains(QStringLiteral("body-markup")) ? Markup::Shown : Markup::NotShown;
        std::deque<std::pair<QString, QString>> waiting;
        waiting.swap(m_waiting);
        for (const auto& [summary, body] : waiting)
            send(summary, body);
    });
}

void DesktopNotifier::send(const QString& summary, const QString& body) {
    // A service that reads markup in the body would take a remark's tags as its own.
    const QString plainBody = m_markup == Markup::Shown ? plainText(body).toHtmlEscaped() : plainText(body);
    QDBusMessage message = call(QStringLiteral("Notify"));
    message << QStringLiteral("OrvMonitor") << uint(0) << QStringLiteral("org.orvmonitor.OrvMonitor")
            << plainText(summary) << plainBody << QStringList()
            << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("org.orvmonitor.OrvMonitor")}} << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (!reply.isError())
            emit delivered(reply.value());
    });
}
