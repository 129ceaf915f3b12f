#pragma once

#include "PanelStatus.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// One change of a panel's state, as the history file keeps it: one JSON
// object a line. `previous` is empty for the first state a panel is seen in.
struct PanelChange {
    QDateTime time;
    QString address;
    QString machineCode;
    QString remarks;
    PanelStatus status = PanelStatus::Offline;
    std::optional<PanelStatus> previous;

    // One line with its line feed; texts as plain text, the time with its offset from UTC.
    QByteArray toJsonLine() const;
    // Empty for a line that is not such an object.
    static std::optional<PanelChange> fromJsonLine(const QByteArray& line);
};

// ISO 8601 to the second, with the offset written out (+08:00, +00:00).
QString isoTimeWithOffset(const QDateTime& time);
