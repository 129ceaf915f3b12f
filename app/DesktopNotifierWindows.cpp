#include "DesktopNotifier.h"

#include "PlainText.h"
#include "ProgramIcon.h"

#include <QSystemTrayIcon>

// Windows shows notes as balloons (toasts on Windows 10 and later) from an icon in the notification area. The
// icon appears with the first note and stays while the program runs, so the operator can find the note again.
class DesktopNotifier::Channel final {
public:
    void notify(DesktopNotifier& notifier, const QString& summary, const QString& body);

private:
    QSystemTrayIcon* trayIcon(DesktopNotifier& notifier);

    QSystemTrayIcon* m_trayIcon = nullptr;
    uint m_shown = 0;
};

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent), m_channel(std::make_unique<Channel>()) {}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::notify(const QString& summary, const QString& body) {
    if (enabled())
        m_channel->notify(*this, summary, body);
}

void DesktopNotifier::Channel::notify(DesktopNotifier& notifier, const QString& summary, const QString& body) {
    // No notification area (a session without a shell, the offscreen platform): the note is dropped.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // Balloons show plain text only; control characters still go.
    trayIcon(notifier)->showMessage(plainText(summary), plainText(body), QSystemTrayIcon::Information);
    emit notifier.delivered(++m_shown);
}

QSystemTrayIcon* DesktopNotifier::Channel::trayIcon(DesktopNotifier& notifier) {
    if (m_trayIcon == nullptr) {
        m_trayIcon = new QSystemTrayIcon(ProgramIcon(), &notifier);
        m_trayIcon->setToolTip(QStringLiteral("OrvMonitor"));
        m_trayIcon->show();
    }
    return m_trayIcon;
}
