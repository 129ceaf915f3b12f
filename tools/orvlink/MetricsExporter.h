#pragma once

// A Prometheus exporter over HTTP: GET /metrics probes every panel of the
// list at scrape time, GET /probe?target=ADDRESS probes one panel (the
// multi-target exporter pattern). Scrapes are served concurrently.

#include "WatchedPanelList.h"

#include <memory>
#include <string>

namespace httplib {
class Server;
}

class MetricsExporter final {
public:
    explicit MetricsExporter(WatchedPanelList& list);
    ~MetricsExporter();
    MetricsExporter(const MetricsExporter&) = delete;
    MetricsExporter& operator=(const MetricsExporter&) = delete;

    // Binds to host:port; false with the reason in `error` when it cannot.
    bool bind(const std::string& host, int port, std::string& error);
    // Serves until stop() is called from another thread.
    void serve();
    void stop();

private:
    void route();

    WatchedPanelList& m_list;
    std::unique_ptr<httplib::Server> m_server;
};
