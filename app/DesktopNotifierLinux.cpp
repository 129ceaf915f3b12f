/*
 * Sends notes to the freedesktop notification service over the D-Bus connection it was given.
 * Nothing is sent while the bus is not connected. Until the service has said whether it reads
 * markup in a body, notes wait in a queue while a single GetCapabilities call is out. When the
 * answer arrives, the queue goes out in order. If the call fails, the queue is dropped and the
 * state returns to Unknown. send escapes the body only for a markup-reading service, and emits
 * delivered with the id the service returns.
 */
#include "DesktopNotifier.h"

#include "PlainText.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <deque>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

// The notification service on the session bus, asked once whether it reads markup in a note's body.
class DesktopNotifier::Channel final {
public:
    explicit Channel(QDBusConnection bus) : m_bus(std::move(bus)) {}

    void notify(DesktopNotifier& notifier, const QString& summary, const QString& body);

private:
    // Unknown means never asked or the last ask failed, Asking means a call is out, and Shown or
    // NotShown is the answer, kept from then on.
    enum class Markup { Unknown, Asking, Shown, NotShown };
    void askCapabilities(DesktopNotifier& notifier);
    void send(DesktopNotifier& notifier, const QString& summary, const QString& body);

    QDBusConnection m_bus;
    Markup m_markup = Markup::Unknown;
    // Notes that wait for the service's answer about markup.
    std::deque<std::pair<QString, QString>> m_waiting;
};

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_channel(std::make_unique<Channel>(std::move(bus))) {}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::notify(const QString& summary, const QString& body) {
    if (enabled())
        m_channel->notify(*this, summary, body);
}

void DesktopNotifier::Channel::notify(DesktopNotifier& notifier, const QString& summary, const QString& body) {
    if (!m_bus.isConnected())
        return;
    if (m_markup == Markup::Shown || m_markup == Markup::NotShown) {
        send(notifier, summary, body);
        return;
    }
    // The note is queued before asking, so the sending that follows the answer takes it along.
    m_waiting.emplace_back(summary, body);
    askCapabilities(notifier);
}

void DesktopNotifier::Channel::askCapabilities(DesktopNotifier& notifier) {
    // A further note sent while the call is out only joins the queue; one answer serves them all.
    if (m_markup == Markup::Asking)
        return;
    m_markup = Markup::Asking;
    // The watcher is parented to the notifier and the connection uses the notifier as its context,
    // so the reply lambda never runs after the notifier, and with it this Channel, is gone.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call(QStringLiteral("GetCapabilities"))), &notifier);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &notifier,
            [this, &notifier](QDBusPendingCallWatcher* finished) {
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
                // m_waiting is emptied before the loop, so the loop walks a list that nothing else
                // can change.
                waiting.swap(m_waiting);
                for (const auto& [summary, body] : waiting)
                    send(notifier, summary, body);
            });
}

void DesktopNotifier::Channel::send(DesktopNotifier& notifier, const QString& summary, const QString& body) {
    // A service that reads markup in the body would take a remark's tags as its own.
    const QString plainBody = m_markup == Markup::Shown ? plainText(body).toHtmlEscaped() : plainText(body);
    QDBusMessage message = call(QStringLiteral("Notify"));
    // Notify's arguments in order: app name, replaces-id 0 for a new note, icon name, summary,
    // body, no actions, the desktop-entry hint, and an expiry of -1 for the service's default.
    message << QStringLiteral("OrvMonitor") << uint(0) << QStringLiteral("org.orvmonitor.OrvMonitor")
            << plainText(summary) << plainBody << QStringList()
            << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("org.orvmonitor.OrvMonitor")}} << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), &notifier);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &notifier, [&notifier](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        // Errors are dropped without a word, so delivered fires only with an id the service
        // actually gave.
        if (!reply.isError())
            emit notifier.delivered(reply.value());
    });
}
