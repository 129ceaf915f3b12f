#pragma once

// A panel list file that is read again whenever it changes on disk, so a
// long-running exporter follows the operator's edits.

#include <OrvMonitorDLL.h>

#include <filesystem>
#include <list>
#include <mutex>
#include <string>

class WatchedPanelList final {
public:
    explicit WatchedPanelList(std::string path);

    // False when the file cannot be read now (the previous panels stay).
    bool load();
    // The panels, read again first when the file changed since.
    std::list<HMIInfo> current();
    const std::string& path() const { return m_path; }

private:
    bool changedSince();

    const std::string m_path;
    std::mutex m_mutex;
    std::list<HMIInfo> m_panels;
    std::filesystem::file_time_type m_modified{};
    std::uintmax_t m_size = 0;
};
