#pragma once

// A Prometheus exporter over HTTP: GET /metrics probes every panel of the
// list at scrape time, GET /probe?target=ADDRESS probes one panel of the list
// (any address with --probe-any; the multi-target exporter pattern). A scrape
// answers by the deadline that Prometheus's scrape timeout header sets.

#include "HttpServer.h"
#include "ProbeBoard.h"
#include "WatchedPanelList.h"
#include "WebConfig.h"

#include <memory>
#include <string>

class MetricsExporter final {
public:
    MetricsExporter(WatchedPanelList& list, WebConfig config, bool probeAny);
    MetricsExporter(const MetricsExporter&) = delete;
    MetricsExporter& operator=(const MetricsExporter&) = delete;

    // Listens on host:port; false with the reason in `error` when it cannot.
    bool start(const std::string& host, int port, std::string& error);
    // Answers what waits and closes every connection, then ends the probes in
    // flight and waits for their threads: within milliseconds.
    void stop();

private:
    HttpServer::Answer route(const HttpServer::Request& request);
    HttpServer::Answer metrics(const HttpServer::Request& request);
    HttpServer::Answer probe(const HttpServer::Request& request);
    HttpServer::Answer scrape(const HttpServer::Request& request, std::list<HMIInfo> panels, std::string listMetrics,
                              std::optional<std::size_t> newProbeLimit = std::nullopt);

    WatchedPanelList& m_list;
    const bool m_probeAny;
    // Declared before the server: the server's stop lets go of the scrapes first.
    ProbeBoard m_board;
    HttpServer m_server;
};
