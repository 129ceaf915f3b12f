/*
 * Maps each PanelStatus to its history-file name and its two language-file keys through one table,
 * kWords, which every function here searches.
 */
#include "PanelStatus.h"

#include <LanguageAPI.h>

namespace {

struct StatusWords {
    PanelStatus status;
    const char16_t* name;
    const char16_t* textKey;
    const char16_t* sinceKey;
};

constexpr StatusWords kWords[] = {
    {PanelStatus::Online, u"online", u"STR_290067", u"STR_290040"},
    {PanelStatus::NoAnswer, u"no-answer", u"STR_290068", u"STR_290041"},
    {PanelStatus::Offline, u"offline", u"STR_290069", u"STR_290042"},
};

const StatusWords& wordsOf(PanelStatus status) {
    for (const StatusWords& words : kWords)
        if (words.status == status)
            return words;
    // A value missing from the table falls back to the Offline entry.
    return kWords[2];
}

} // namespace

PanelStatus panelStatusFromProbe(int probeResult) {
    if (probeResult == 1)
        return PanelStatus::Online;
    // 0, negative numbers and every other value become Offline.
    return probeResult == 2 ? PanelStatus::NoAnswer : PanelStatus::Offline;
}

QString panelStatusName(PanelStatus status) {
    return QString::fromUtf16(wordsOf(status).name);
}

std::optional<PanelStatus> panelStatusFromName(const QString& name) {
    // The match is exact and case-sensitive. An unknown name gives nullopt, so the caller can tell
    // it apart from a real state.
    for (const StatusWords& words : kWords)
        if (name == QString::fromUtf16(words.name))
            return words.status;
    return std::nullopt;
}

QString panelStatusText(PanelStatus status) {
    return LA_GetString(QString::fromUtf16(wordsOf(status).textKey));
}

QString panelStatusSinceText(PanelStatus status, const QString& clock, const QString& duration) {
    // The clock fills the first placeholder and the duration the second.
    return LA_GetString(QString::fromUtf16(wordsOf(status).sinceKey)).arg(clock, duration);
}
