/*
 * Holds the platform-neutral half of the notifier: the per-user on/off setting kept through
 * QSettings, and the two panel notes, which build their texts from translated strings and hand
 * them to notify.
 */
#include "DesktopNotifier.h"

#include "PlainText.h"

#include <LanguageAPI.h>

#include <QSettings>

namespace {

const QString kEnabledKey = QStringLiteral("notifications/enabled");
// Per user: ~/.config/OrvMonitor/OrvMonitor.conf, the registry's HKCU\Software\OrvMonitor on Windows.
const QString kSettingsName = QStringLiteral("OrvMonitor");

} // namespace

bool DesktopNotifier::enabled() {
    // Defaults to true when the key was never written, so notes stay on until the operator turns
    // them off.
    return QSettings(kSettingsName, kSettingsName).value(kEnabledKey, true).toBool();
}

void DesktopNotifier::setEnabled(bool enabled) {
    QSettings(kSettingsName, kSettingsName).setValue(kEnabledKey, enabled);
}

void DesktopNotifier::panelStoppedAnswering(const QString& address, const QString& remarks) {
    // Remarks fill %1 and the address fills %2 of the body, each made plain first.
    notify(LA_GetString(QStringLiteral("STR_290048")),
           LA_GetString(QStringLiteral("STR_290049")).arg(plainText(remarks), plainText(address)));
}

void DesktopNotifier::panelAnswersAgain(const QString& address, const QString& remarks) {
    notify(LA_GetString(QStringLiteral("STR_290050")),
           LA_GetString(QStringLiteral("STR_290051")).arg(plainText(remarks), plainText(address)));
}
