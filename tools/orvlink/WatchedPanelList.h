#pragma once

// A panel list file that is read again whenever it changes on disk, so a
// long-running exporter follows the operator's edits. When a reading fails
// (the file is gone, unreadable, not a list or not a regular file) the last
// good panels stay and the failure is reported, logged once per change.

#include "FileStamp.h"

#include <OrvMonitorDLL.h>

#include <chrono>
#include <list>
#include <mutex>
#include <string>

class WatchedPanelList final {
public:
    struct Reading {
        std::list<HMIInfo> panels; // the last good ones
        bool succeeded = false;    // whether the file as it is now was read
        std::chrono::system_clock::time_point lastGood;
    };

    explicit WatchedPanelList(std::string path);

    // False when the file cannot be read now (the previous panels stay).
    bool load();
    // The panels, read again first when the file changed since.
    Reading current();
    const std::string& path() const { return m_path; }

private:
    bool readLocked();
    void setFailure(const std::string& why);

    const std::string m_path;
    std::mutex m_mutex;
    std::list<HMIInfo> m_panels;
    std::chrono::system_clock::time_point m_lastGood{};
    FileStamp m_tried;
    bool m_triedSucceeded = false;
    std::string m_failure;
};
