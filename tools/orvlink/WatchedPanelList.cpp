#include "WatchedPanelList.h"

WatchedPanelList::WatchedPanelList(std::string path) : m_path(std::move(path)) {}

bool WatchedPanelList::load() {
    std::lock_guard lock(m_mutex);
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(m_path, error);
    const auto size = std::filesystem::file_size(m_path, error);
    std::string path = m_path;
    std::list<HMIInfo> panels;
    if (error || LoadHMIInfoFromXml(&path, panels) != 1)
        return false;
    m_panels = std::move(panels);
    m_modified = modified;
    m_size = size;
    return true;
}

bool WatchedPanelList::changedSince() {
    std::lock_guard lock(m_mutex);
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(m_path, error);
    const auto size = std::filesystem::file_size(m_path, error);
    return !error && (modified != m_modified || size != m_size);
}

std::list<HMIInfo> WatchedPanelList::current() {
    if (changedSince())
        load();
    std::lock_guard lock(m_mutex);
    return m_panels;
}
