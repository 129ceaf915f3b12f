#pragma once

#include <QString>

#include <optional>

// A panel's state as one status probe leaves it.
enum class PanelStatus { Online, NoAnswer, Offline };

// The probe's result: 1 answers, 2 connected but no answer, anything else no connection.
PanelStatus panelStatusFromProbe(int probeResult);
// The names the history file uses: online, no-answer, offline.
QString panelStatusName(PanelStatus status);
std::optional<PanelStatus> panelStatusFromName(const QString& name);
// The operator's word for the state, in the language of the language file.
QString panelStatusText(PanelStatus status);
// "Online since 10:32:05, 2 h 3 min" from the clock time and the duration.
QString panelStatusSinceText(PanelStatus status, const QString& clock, const QString& duration);
