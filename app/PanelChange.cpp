/*
 * Writes one panel status change as a compact JSON object on its own line, and reads such a line
 * back. Text fields pass through plainText when written. A missing previous status is written as
 * null. Reading rejects a line that lacks a valid time, an address or a known status name.
 */
#include "PanelChange.h"

#include "PlainText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

QString isoTimeWithOffset(const QDateTime& time) {
    const int offset = time.offsetFromUtc();
    // Seconds in the offset are dropped. For example, 19800 seconds gives 330 minutes and
    // "+05:30", -18000 gives "-05:00", and zero gives "+00:00".
    const int minutes = qAbs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

QByteArray PanelChange::toJsonLine() const {
    const QJsonObject object{
        {QStringLiteral("time"), isoTimeWithOffset(time)},
        {QStringLiteral("address"), plainText(address)},
        {QStringLiteral("machine_code"), plainText(machineCode)},
        {QStringLiteral("remarks"), plainText(remarks)},
        {QStringLiteral("status"), panelStatusName(status)},
        {QStringLiteral("previous"), previous ? QJsonValue(panelStatusName(*previous)) : QJsonValue()},
    };
    // Compact output has no inner newlines, so the added one makes each change exactly one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<PanelChange> PanelChange::fromJsonLine(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    PanelChange change;
    // ISODate reads back the offset written by isoTimeWithOffset.
    change.time = QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODate);
    change.address = object.value(QStringLiteral("address")).toString();
    change.machineCode = object.value(QStringLiteral("machine_code")).toString();
    change.remarks = object.value(QStringLiteral("remarks")).toString();
    const std::optional<PanelStatus> status = panelStatusFromName(object.value(QStringLiteral("status")).toString());
    // Checked only after every field is read. An empty machine code or empty remarks still pass.
    if (!change.time.isValid() || change.address.isEmpty() || !status)
        return std::nullopt;
    change.status = *status;
    change.previous = panelStatusFromName(object.value(QStringLiteral("previous")).toString());
    return change;
}
