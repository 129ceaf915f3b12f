/*
 * Routes the exporter's HTTP requests: /metrics scrapes every panel of the watched list and
 * appends two gauges about how the list file was read, /probe scrapes one address, and any other
 * path gets a 404. A scrape answer is built in three parts: a PanelScrape shared with the
 * ProbeBoard, a deadline taken from the Prometheus timeout header, and a render function that
 * turns the scrape's report into exposition text when the server calls it. The list of panels is
 * read again on every request, so a change to the list file shows at the next scrape.
 */
#include "MetricsExporter.h"

#include "PanelReport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The Prometheus text exposition format, version 0.0.4.
constexpr char kExpositionType[] = "text/plain; version=0.0.4; charset=utf-8";
constexpr char kScrapeTimeoutHeader[] = "X-Prometheus-Scrape-Timeout-Seconds";
// The answer must be on its way before Prometheus gives up: a tenth of the
// timeout is kept for it, at most a quarter of a second.
constexpr double kMarginShare = 0.1;
constexpr double kMaxMargin = 0.25;
// Probes of addresses outside the list (--probe-any) in flight at once, each on
// a thread of its own; beyond them a /probe is answered 503.
constexpr std::size_t kUnlistedProbes = 64;

// Worked example: a header of "10" gives a margin of min(0.25, 1.0) = 0.25, so the deadline is now
// + 9.75 s; a header of "2" gives a margin of 0.2, so the deadline is now + 1.8 s.
std::optional<DeadlineTimer::Clock::time_point> scrapeDeadline(const std::optional<std::string>& header) {
    if (!header)
        return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(header->c_str(), &end);
    // Text that is empty, has trailing characters, is infinite or NaN, or is zero or negative sets
    // no deadline at all.
    if (end == header->c_str() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    const double margin = std::min(kMaxMargin, seconds * kMarginShare);
    return DeadlineTimer::Clock::now() +
           std::chrono::duration_cast<DeadlineTimer::Clock::duration>(std::chrono::duration<double>(seconds - margin));
}

std::string listMetrics(const WatchedPanelList::Reading& reading) {
    char timestamp[64];
    // Three decimals, so the timestamp keeps millisecond precision: seconds since the epoch of the
    // lastGood clock.
    std::snprintf(timestamp, sizeof timestamp, "%.3f",
                  std::chrono::duration<double>(reading.lastGood.time_since_epoch()).count());
    return std::string("# HELP orvmonitor_list_read_success Whether the list file as it is now was read (1) or "
                       "not (0: its last good panels are served).\n"
                       "# TYPE orvmonitor_list_read_success gauge\n"
                       "orvmonitor_list_read_success ") +
           (reading.succeeded ? "1" : "0") +
           "\n# HELP orvmonitor_list_read_timestamp_seconds When the list file was last read well, in Unix time.\n"
           "# TYPE orvmonitor_list_read_timestamp_seconds gauge\n"
           "orvmonitor_list_read_timestamp_seconds " +
           timestamp + "\n";
}

HttpServer::Answer textAnswer(unsigned status, std::string body) {
    HttpServer::Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

} // namespace

MetricsExporter::MetricsExporter(WatchedPanelList& list, WebConfig config, bool probeAny)
    : m_list(list), m_probeAny(probeAny),
      m_server([this](const HttpServer::Request& request) { return route(request); }, std::move(config)) {}

bool MetricsExporter::start(const std::string& host, int port, std::string& error) {
    return m_server.start(host, port, error);
}

void MetricsExporter::stop() {
    // The server is stopped before the board, so the board's wait for probe threads comes last.
    m_server.stop();
    m_board.stop();
}

HttpServer::Answer MetricsExporter::route(const HttpServer::Request& request) {
    if (request.path == "/metrics")
        return metrics(request);
    if (request.path == "/probe")
        return probe(request);
    return textAnswer(404, "not found: the exporter serves /metrics and /probe?target=ADDRESS\n");
}

HttpServer::Answer MetricsExporter::metrics(const HttpServer::Request& request) {
    WatchedPanelList::Reading reading = m_list.current();
    // listMetrics reads only succeeded and lastGood, never panels, so it makes no difference which
    // argument is evaluated first after the panels are moved.
    return scrape(request, std::move(reading.panels), listMetrics(reading));
}

HttpServer::Answer MetricsExporter::probe(const HttpServer::Request& request) {
    const std::optional<std::string> target = request.argument("target");
    if (!target || !IsPanelAddress(*target))
        return textAnswer(400, "target must be an IPv4 address, as in /probe?target=10.1.2.7\n");
    std::optional<HMIInfo> panel;
    // With an address listed twice, the last match wins.
    for (const HMIInfo& listed : m_list.current().panels)
        if (listed.IPAddr == *target)
            panel = listed;
    if (!panel && !m_probeAny)
        return textAnswer(403, "target is not a panel of the list (orvlink serve --probe-any allows any)\n");
    // An unlisted address gets empty remarks and machine code, and its probe counts against
    // kUnlistedProbes. A listed panel's probe has no limit.
    if (!panel)
        return scrape(request, {HMIInfo{*target, "", "", ""}}, "", kUnlistedProbes);
    // A /probe answer carries no list gauges; only /metrics reports how the list was read.
    return scrape(request, {*panel}, "");
}

HttpServer::Answer MetricsExporter::scrape(const HttpServer::Request& request, std::list<HMIInfo> panels,
                                           std::string listMetrics, std::optional<std::size_t> newProbeLimit) {
    HttpServer::Answer answer;
    answer.contentType = kExpositionType;
    answer.scrape = std::make_shared<PanelScrape>(m_board, std::move(panels), newProbeLimit);
    answer.deadline = scrapeDeadline(request.header(kScrapeTimeoutHeader));
    // The lambda holds the shared scrape, so the scrape outlives this call. The report is taken
    // only when the server renders, so any probe still running by then is reported from its age.
    answer.render = [scrape = answer.scrape, listMetrics = std::move(listMetrics)] {
        return scrape->report().prometheus() + listMetrics;
    };
    return answer;
}
