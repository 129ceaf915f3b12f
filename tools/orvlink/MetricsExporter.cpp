#include "MetricsExporter.h"

#include "PanelReport.h"

#include <httplib.h>

#include <OrvMonitorDLL.h>
#include <cerrno>
#include <cstring>

namespace {

constexpr char kExpositionType[] = "text/plain; version=0.0.4; charset=utf-8";
// Enough workers that concurrent scrapes never queue behind a probe's second.
constexpr std::size_t kWorkers = 32;

} // namespace

MetricsExporter::MetricsExporter(WatchedPanelList& list) : m_list(list), m_server(std::make_unique<httplib::Server>()) {
    m_server->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // Without the port sharing that httplib sets by default: a second exporter
    // on a busy port must fail, not split the scrapes with the first.
    m_server->set_socket_options([](int socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    route();
}

MetricsExporter::~MetricsExporter() = default;

void MetricsExporter::route() {
    m_server->Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(PanelReport::probe(m_list.current()).prometheus(), kExpositionType);
    });
    m_server->Get("/probe", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string target = request.get_param_value("target");
        if (!IsPanelAddress(target)) {
            response.status = 400;
            response.set_content("target must be an IPv4 address, as in /probe?target=10.1.2.7\n", "text/plain");
            return;
        }
        HMIInfo panel{target, "", "", ""};
        for (const HMIInfo& listed : m_list.current())
            if (listed.IPAddr == target)
                panel = listed;
        response.set_content(PanelReport::probe({panel}).prometheus(), kExpositionType);
    });
}

bool MetricsExporter::bind(const std::string& host, int port, std::string& error) {
    if (!IsPanelAddress(host)) {
        error = host + " is not an IPv4 address";
        return false;
    }
    errno = 0;
    if (m_server->bind_to_port(host, port))
        return true;
    error = errno != 0 ? std::strerror(errno) : "the address cannot be bound";
    return false;
}

void MetricsExporter::serve() {
    m_server->listen_after_bind();
}

void MetricsExporter::stop() {
    m_server->stop();
}
