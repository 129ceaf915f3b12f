#pragma once

// The exporter's HTTP server: one event thread (libmicrohttpd over epoll) for
// every connection, so a slow or idle client holds no worker. Every dimension
// a client controls is bounded: connections in all and per address, the time
// to send a request's headers, the memory of a connection (which bounds the
// URI and the header set), the methods (GET and HEAD, anything else refused
// before a body is read). An answer that waits for probes suspends its
// connection until the probes end or its deadline comes; so does a password,
// while a worker checks its bcrypt hash; one client address may have only a
// few passwords waiting for that worker at once. TLS and the users come from
// the web configuration.

#include "DeadlineTimer.h"
#include "ListenSocket.h"
#include "PanelScrape.h"
#include "WebConfig.h"
#include "WorkQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

struct MHD_Connection;
struct MHD_Daemon;

class HttpServer final {
public:
    struct Request {
        MHD_Connection* connection;
        std::string path;
        // The value of a query argument or header, if given.
        std::optional<std::string> argument(const std::string& name) const;
        std::optional<std::string> header(const std::string& name) const;
    };

    struct Answer {
        unsigned status = 200;
        std::string contentType = "text/plain; charset=utf-8";
        std::string body;
        // An answer that waits: `render` gives the body once `scrape` is ready
        // or `deadline` has come.
        std::shared_ptr<PanelScrape> scrape;
        std::optional<DeadlineTimer::Clock::time_point> deadline;
        std::function<std::string()> render;
    };

    using Router = std::function<Answer(const Request&)>;

    HttpServer(Router router, WebConfig config);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on host:port and serves on the event thread; false with the
    // reason in `error` when it cannot.
    bool start(const std::string& host, int port, std::string& error);
    // Lets go of the waiting requests and closes every connection; returns
    // within milliseconds whatever the clients do.
    void stop();

    struct Pending;
    struct Connection;

private:
    friend struct HttpServerEvents;

    bool admit(MHD_Connection* connection, const char* method, void** requestState);
    bool answer(MHD_Connection* connection, const char* url, const std::shared_ptr<Pending>& pending);
    std::optional<Answer> refusal(MHD_Connection* connection, const char* method);
    bool checkPassword(MHD_Connection* connection, const std::shared_ptr<Pending>& pending);
    // False when the address already has its share of the password worker.
    bool claimPasswordCheck(std::uint32_t from);
    void releasePasswordCheck(std::uint32_t from);
    // The worker's verdict, written on its thread; nullopt when its queue was full.
    std::optional<bool> passwordMatched(const Pending& pending);
    // False when the server is stopping: then the connection must be answered now.
    bool suspend(MHD_Connection* connection, const std::shared_ptr<Pending>& pending);
    void resume(const std::shared_ptr<Pending>& pending);
    void armHeaderDeadline(Connection& state, DeadlineTimer::Clock::duration within);

    Router m_router;
    WebConfig m_config;
    DeadlineTimer m_timer;
    MHD_Daemon* m_daemon = nullptr;
    ListenSocket m_listener;
    std::mutex m_mutex;
    std::set<std::shared_ptr<Pending>> m_suspended;
    std::map<std::uint32_t, unsigned> m_passwordChecksByAddress;
    bool m_stopping = false;
    // Last: ended first, while what its jobs touch still exists.
    WorkQueue m_passwordWorker;
};
