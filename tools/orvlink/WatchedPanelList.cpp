/*
 * Keeps the last good panels of a list file and rereads the file only when its stamp changes. Both
 * load and current go through readLocked under one mutex, which parses into a local list so a
 * failed parse leaves the old panels, and hands each outcome to setFailure, which logs only when
 * the reason changes.
 */
#include "WatchedPanelList.h"

#include <cstdio>

WatchedPanelList::WatchedPanelList(std::string path) : m_path(std::move(path)) {}

bool WatchedPanelList::load() {
    std::lock_guard lock(m_mutex);
    return readLocked();
}

WatchedPanelList::Reading WatchedPanelList::current() {
    std::lock_guard lock(m_mutex);
    readLocked();
    return Reading{m_panels, m_triedSucceeded, m_lastGood};
}

bool WatchedPanelList::readLocked() {
    std::string why;
    const std::optional<FileStamp> now = FileStamp::of(m_path, why);
    if (!now) {
        // Forgetting the tried stamp makes the file be parsed again as soon as it can be stamped,
        // even if it comes back unchanged.
        m_tried = FileStamp{};
        m_triedSucceeded = false;
        setFailure(why);
        return false;
    }
    // An unchanged file is not parsed again; the earlier outcome is returned, so a broken file is
    // neither reparsed nor logged on every call.
    if (*now == m_tried)
        return m_triedSucceeded;
    m_tried = *now;
    std::string path = m_path;
    std::list<HMIInfo> panels;
    m_triedSucceeded = LoadHMIInfoFromXml(&path, panels) == 1;
    if (!m_triedSucceeded) {
        setFailure("it is unreadable or not a panel list");
        return false;
    }
    m_panels = std::move(panels);
    m_lastGood = std::chrono::system_clock::now();
    setFailure("");
    return true;
}

void WatchedPanelList::setFailure(const std::string& why) {
    if (why == m_failure)
        return;
    m_failure = why;
    // Before the first good reading the caller reports the failure itself.
    if (m_lastGood == std::chrono::system_clock::time_point{})
        return;
    // Reached with an empty reason only after a failure was recorded, so a list that is fixed
    // after a failure logs its panel count once.
    if (why.empty())
        std::fprintf(stderr, "orvlink: read the list file %s again (%zu panels)\n", m_path.c_str(), m_panels.size());
    else
        std::fprintf(stderr, "orvlink: cannot read the list file %s: %s; serving its last good panels\n",
                     m_path.c_str(), why.c_str());
}
