#include "PanelStatus.h"

#include <LanguageAPI.h>

PanelStatus panelStatusFromProbe(int probeResult) {
    if (probeResult == 1)
        return PanelStatus::Online;
    return probeResult == 2 ? PanelStatus::NoAnswer : PanelStatus::Offline;
}

QString panelStatusName(PanelStatus status) {
    switch (status) {
    case PanelStatus::Online:
        return QStringLiteral("online");
    case PanelStatus::NoAnswer:
        return QStringLiteral("no-answer");
    case PanelStatus::Offline:
        break;
    }
    return QStringLiteral("offline");
}

std::optional<PanelStatus> panelStatusFromName(const QString& name) {
    for (PanelStatus status : {PanelStatus::Online, PanelStatus::NoAnswer, PanelStatus::Offline})
        if (panelStatusName(status) == name)
            return status;
    return std::nullopt;
}

QString panelStatusText(PanelStatus status) {
    switch (status) {
    case PanelStatus::Online:
        return LA_GetString(QStringLiteral("STR_290067"));
    case PanelStatus::NoAnswer:
        return LA_GetString(QStringLiteral("STR_290068"));
    case PanelStatus::Offline:
        break;
    }
    return LA_GetString(QStringLiteral("STR_290069"));
}
