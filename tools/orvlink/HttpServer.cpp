/*
 * Serves HTTP through libmicrohttpd on its internal polling thread, over a listening socket opened
 * beforehand. Each request keeps a shared Pending that moves through stages across repeated calls
 * of handle. admit refuses bad methods, bodies or client certificates and settles credentials at
 * once or hands them to the password worker; answer then calls the router and parks the connection
 * while a scrape runs. Each socket's Connection holds the timer token that shuts it when a request
 * head is too slow. m_mutex guards the suspended set, the per-address counts, the stopping flag
 * and each Pending's flag and verdict.
 */
#include "HttpServer.h"

#include "TlsSupport.h"

#include <microhttpd.h>

#include <cstring>
#include <vector>

namespace {

// Room for a thousand hostile connections beside the scrapers.
constexpr unsigned kConnectionLimit = 2000;
// Counted by libmicrohttpd per client IP. At 64 each, 31 addresses take 1984 of the 2000
// connections and leave 16.
constexpr unsigned kConnectionsPerAddress = 64;
// A connection's memory: the request line and headers must fit in it (longer
// ones get 414 or 431), and a client can pin no more than this.
constexpr std::size_t kConnectionMemory = 16 * 1024;
// Kernel's queue of connections not yet accepted: a burst of scrapes fits.
constexpr int kListenBacklog = 1024;
// A fresh connection must have sent its whole request head within this, however
// it spreads the bytes; a kept-alive one its next head within the idle limit.
constexpr auto kHeaderDeadline = std::chrono::seconds(10);
// Used both as libmicrohttpd's connection timeout and as the deadline for a kept-alive
// connection's next head.
constexpr auto kIdleLimit = std::chrono::seconds(120);
constexpr char kRealm[] = "orvlink";
// Passwords waiting for their bcrypt check; beyond, a client is asked to try again (503).
constexpr std::size_t kPasswordChecksQueued = 32;
// Of those, one client address may hold this many, so a flood of guesses from
// one address leaves room for everyone else's passwords.
constexpr unsigned kPasswordChecksPerAddress = 8;

using Clock = DeadlineTimer::Clock;

// The body is copied into the response, so the Answer may go right after. The response is
// destroyed at once because queueing keeps its own reference, and false makes libmicrohttpd close
// the connection.
bool sendAnswer(MHD_Connection* connection, const HttpServer::Answer& answer) {
    MHD_Response* response = MHD_create_response_from_buffer(answer.body.size(), const_cast<char*>(answer.body.data()),
                                                             MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
        return false;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    if (answer.status == MHD_HTTP_METHOD_NOT_ALLOWED)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    // A 401 carries the challenge that libmicrohttpd adds.
    const MHD_Result queued = answer.status == MHD_HTTP_UNAUTHORIZED
                                  ? MHD_queue_basic_auth_fail_response(connection, kRealm, response)
                                  : MHD_queue_response(connection, answer.status, response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

HttpServer::Answer plainAnswer(unsigned status, std::string body) {
    HttpServer::Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

HttpServer::Answer unauthorized() {
    return plainAnswer(MHD_HTTP_UNAUTHORIZED, "a user and password are needed\n");
}

HttpServer::Answer busy() {
    return plainAnswer(MHD_HTTP_SERVICE_UNAVAILABLE, "too many passwords to check; try again\n");
}

// Any Transfer-Encoding counts as a body, and so does any Content-Length other than the exact text
// "0". For example, "00" fails the strcmp and is counted as a body.
bool hasBody(MHD_Connection* connection) {
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    const char* encoding = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
    return encoding != nullptr || (length != nullptr && std::strcmp(length, "0") != 0);
}

// The listener is IPv4 only.
std::uint32_t clientAddress(MHD_Connection* connection) {
    // When the info is missing, the result is kNoAddress, so all such clients share one
    // password-check budget.
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return ListenSocket::ipv4Address(info != nullptr ? info->client_addr : nullptr);
}

std::optional<std::string> lookup(MHD_Connection* connection, MHD_ValueKind kind, const std::string& name) {
    const char* value = nullptr;
    std::size_t size = 0;
    // An absent name gives nullopt; a name that is present without a value gives an empty string.
    if (MHD_lookup_connection_value_n(connection, kind, name.c_str(), name.size(), &value, &size) != MHD_YES)
        return std::nullopt;
    // The length, not the C string: a decoded %00 stays in the value.
    return value == nullptr ? std::string() : std::string(value, size);
}

} // namespace

// Held by shared_ptr from the request state, the suspended set, the worker's job and the scrape's
// callback, so it outlives whichever of them ends last. stage changes only on the event thread,
// while passwordMatched and suspended are touched only under m_mutex.
struct HttpServer::Pending {
    // Admitted: to be routed; CheckingPassword: the worker checks it; Waiting: for its scrape.
    enum class Stage { Admitted, CheckingPassword, Waiting } stage = Stage::Admitted;
    std::string user;
    std::string password;
    std::optional<bool> passwordMatched; // nullopt: the worker's queue was full
    MHD_Connection* connection = nullptr;
    Answer answer;
    bool suspended = false;
    DeadlineTimer::Token deadline = 0;
};

// Lives from the STARTED notification until the close notification, across every request on a
// kept-alive socket.
struct HttpServer::Connection {
    MHD_socket socket = MHD_INVALID_SOCKET;
    DeadlineTimer::Token headerDeadline = 0;
};

// libmicrohttpd's callbacks, all on its event thread.
struct HttpServerEvents {
    // libmicrohttpd calls this again for the same request until a response is queued. The first
    // call, with *requestState null, goes to admit. Later calls act on the stage: a finished
    // password check answers 401 or 503 or falls through to routing, and Waiting sends the stored
    // answer.
    static MHD_Result handle(void* self, MHD_Connection* connection, const char* url, const char* method,
                             const char* /*version*/, const char* /*uploadData*/, std::size_t* uploadSize,
                             void** requestState) {
        auto* server = static_cast<HttpServer*>(self);
        if (*requestState == nullptr)
            return server->admit(connection, method, requestState) ? MHD_YES : MHD_NO;
        auto& pending = *static_cast<std::shared_ptr<HttpServer::Pending>*>(*requestState);
        *uploadSize = 0;
        using Stage = HttpServer::Pending::Stage;
        if (pending->stage == Stage::CheckingPassword) {
            const std::optional<bool> matched = server->passwordMatched(*pending);
            // Only a stored false converts to true with a false value, giving 401. nullopt,
            // meaning the worker's queue was full, converts to false and gives busy().
            if (matched != true)
                return sendAnswer(connection, matched ? unauthorized() : busy()) ? MHD_YES : MHD_NO;
            pending->stage = Stage::Admitted;
        }
        if (pending->stage == Stage::Admitted)
            return server->answer(connection, url, pending) ? MHD_YES : MHD_NO;
        // Reached after a resume, whether from the scrape's callback, from stop, or from a refused
        // start. The body comes from render only now.
        HttpServer::Answer answer = pending->answer;
        answer.body = answer.render();
        return sendAnswer(connection, answer) ? MHD_YES : MHD_NO;
    }

    static void connectionChanged(void* self, MHD_Connection* connection, void** socketState,
                                  MHD_ConnectionNotificationCode change) {
        auto* server = static_cast<HttpServer*>(self);
        if (change == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* state = new HttpServer::Connection;
            const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            state->socket = info != nullptr ? info->connect_fd : MHD_INVALID_SOCKET;
            *socketState = state;
            server->armHeaderDeadline(*state, kHeaderDeadline);
            return;
        }
        auto* state = static_cast<HttpServer::Connection*>(*socketState);
        if (state == nullptr)
            return;
        // Before libmicrohttpd closes the socket: no deadline may shut a reused descriptor.
        server->m_timer.cancel(state->headerDeadline);
        delete state;
        *socketState = nullptr;
    }

    // Runs whether the request was answered or aborted. It drops the scrape deadline and the heap
    // shared_ptr, then gives a kept-alive socket kIdleLimit to send its next head.
    static void requestEnded(void* self, MHD_Connection* connection, void** requestState,
                             MHD_RequestTerminationCode /*why*/) {
        auto* server = static_cast<HttpServer*>(self);
        if (auto* pending = static_cast<std::shared_ptr<HttpServer::Pending>*>(*requestState)) {
            // cancel waits for a callback that is already running, so once this returns the
            // deadline no longer touches the scrape.
            server->m_timer.cancel((*pending)->deadline);
            delete pending;
            *requestState = nullptr;
        }
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        // admit cancels this idle deadline as soon as the next head is complete.
        if (info != nullptr && info->socket_context != nullptr)
            server->armHeaderDeadline(*static_cast<HttpServer::Connection*>(info->socket_context), kIdleLimit);
    }
};

std::optional<std::string> HttpServer::Request::argument(const std::string& name) const {
    return lookup(connection, MHD_GET_ARGUMENT_KIND, name);
}

std::optional<std::string> HttpServer::Request::header(const std::string& name) const {
    return lookup(connection, MHD_HEADER_KIND, name);
}

HttpServer::HttpServer(Router router, WebConfig config)
    : m_router(std::move(router)), m_config(std::move(config)), m_passwordWorker(kPasswordChecksQueued) {}

HttpServer::~HttpServer() {
    stop();
}

// The socket is opened here and handed over with MHD_OPTION_LISTEN_SOCKET.
// MHD_ALLOW_SUSPEND_RESUME is what lets answer and checkPassword park connections.
bool HttpServer::start(const std::string& host, int port, std::string& error) {
    if (!m_listener.open(host, port, kListenBacklog, error))
        return false;
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | ListenSocket::pollingFlag() | MHD_ALLOW_SUSPEND_RESUME;
    std::vector<MHD_OptionItem> options{
        {MHD_OPTION_LISTEN_SOCKET, static_cast<intptr_t>(m_listener.handle()), nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, kConnectionsPerAddress, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(kConnectionMemory), nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(kIdleLimit.count()), nullptr},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&HttpServerEvents::connectionChanged), this},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&HttpServerEvents::requestEnded), this},
    };
    // The TLS strings are pointers into m_config, a member that lives as long as the server. The
    // client CA is passed only when it is set.
    if (const std::optional<WebConfig::Tls>& tls = m_config.tls()) {
        flags |= MHD_USE_TLS;
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(tls->certificatePem.c_str())});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(tls->keyPem.c_str())});
        options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(tls->priorities.c_str())});
        if (!tls->clientCaPem.empty())
            options.push_back({MHD_OPTION_HTTPS_MEM_TRUST, 0, const_cast<char*>(tls->clientCaPem.c_str())});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    m_daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &HttpServerEvents::handle, this, MHD_OPTION_ARRAY,
                                options.data(), MHD_OPTION_END);
    if (m_daemon == nullptr) {
        error = m_config.tls() ? "the TLS settings are not accepted (certificate, key or client CA)"
                               : "the HTTP server cannot start";
        stop();
        return false;
    }
    return true;
}

// Sets m_stopping first, so no new suspension can slip in. It then resumes every parked connection
// under the lock, finishes their scrapes outside it, and stops the daemon. A password still being
// checked resumes with no verdict and is answered 503; a later resume from the worker finds the
// flag already cleared.
void HttpServer::stop() {
    std::set<std::shared_ptr<Pending>> suspended;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const std::shared_ptr<Pending>& pending : m_suspended) {
            pending->suspended = false;
            MHD_resume_connection(pending->connection);
        }
        suspended.swap(m_suspended);
    }
    // Their scrapes let go of what waits for them.
    for (const std::shared_ptr<Pending>& pending : suspended)
        if (pending->answer.scrape)
            pending->answer.scrape->finish();
    // MHD_quiesce_daemon hands the listening socket back rather than closing it, so
    // m_listener.close below is what closes it.
    if (m_daemon != nullptr) {
        MHD_quiesce_daemon(m_daemon);
        MHD_stop_daemon(m_daemon);
        m_daemon = nullptr;
    }
    m_listener.close();
}

// Cancels first, so only one token per connection can fire. The callback captures the descriptor
// by value, never the Connection.
void HttpServer::armHeaderDeadline(Connection& state, DeadlineTimer::Clock::duration within) {
    m_timer.cancel(state.headerDeadline);
    const MHD_socket socket = state.socket;
    // Shutting the socket down wakes the event thread, which closes the connection.
    state.headerDeadline = m_timer.schedule(Clock::now() + within, [socket] { ListenSocket::shutDown(socket); });
}

// The first call, with the head complete and no byte of a body read: a refusal
// now closes the connection after it. An answer queued only on the next call
// keeps the connection open for the client's next request.
bool HttpServer::admit(MHD_Connection* connection, const char* method, void** requestState) {
    // The head is complete, so the header or idle deadline has done its job. Zero makes a later
    // cancel do nothing.
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info != nullptr && info->socket_context != nullptr) {
        auto* state = static_cast<Connection*>(info->socket_context);
        m_timer.cancel(state->headerDeadline);
        state->headerDeadline = 0;
    }
    if (std::optional<Answer> refused = refusal(connection, method))
        return sendAnswer(connection, *refused);
    // From here on, requestState owns a heap shared_ptr, and requestEnded deletes it even when
    // credentials are refused below.
    auto pending = std::make_shared<Pending>();
    *requestState = new std::shared_ptr<Pending>(pending);
    if (m_config.users().empty())
        return true;
    char* password = nullptr;
    char* user = MHD_basic_auth_get_username_password(connection, &password);
    pending->user = user != nullptr ? user : "";
    pending->password = password != nullptr ? password : "";
    MHD_free(user);
    MHD_free(password);
    // A request with no user name gets a plain false. Otherwise knownAnswer may decide at once, or
    // return nullopt, which sends the pair to checkPassword.
    const std::optional<bool> known =
        user != nullptr ? m_config.users().knownAnswer(pending->user, pending->password) : false;
    // Comparing an optional with a value is true only when it holds that value, so nullopt passes
    // both tests and falls through.
    if (known == false)
        return sendAnswer(connection, unauthorized());
    if (known == true)
        return true;
    return checkPassword(connection, pending);
}

// An answer without a scrape is sent at once. With a scrape, the connection is parked before
// start, so a completion that calls resume straight away still finds it suspended; the deadline
// calls finish on the scrape.
bool HttpServer::answer(MHD_Connection* connection, const char* url, const std::shared_ptr<Pending>& pending) {
    Answer answer = m_router(Request{connection, url});
    if (!answer.scrape)
        return sendAnswer(connection, answer);
    pending->stage = Pending::Stage::Waiting;
    pending->answer = std::move(answer);
    if (!suspend(connection, pending))
        return sendAnswer(connection, plainAnswer(MHD_HTTP_SERVICE_UNAVAILABLE, "stopping\n"));
    std::shared_ptr<PanelScrape> scrape = pending->answer.scrape;
    if (pending->answer.deadline) {
        // Weak, so a waiting timer entry does not keep the scrape alive.
        std::weak_ptr<PanelScrape> weak = scrape;
        pending->deadline = m_timer.schedule(*pending->answer.deadline, [weak] {
            if (auto due = weak.lock())
                due->finish();
        });
    }
    // When start refuses, a fixed 503 is swapped in, with a render that returns its own body, so
    // handle's Waiting branch sends it unchanged.
    if (!scrape->start([this, pending] { resume(pending); })) {
        m_timer.cancel(pending->deadline);
        pending->answer = plainAnswer(MHD_HTTP_SERVICE_UNAVAILABLE, "too many probes in flight; try again\n");
        pending->answer.render = [body = pending->answer.body] { return body; };
        resume(pending);
    }
    return true;
}

// Checked in order: method, then body, then client certificate. For example, a POST with a body
// gets 405, not 400.
std::optional<HttpServer::Answer> HttpServer::refusal(MHD_Connection* connection, const char* method) {
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 && std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
        return plainAnswer(MHD_HTTP_METHOD_NOT_ALLOWED, "only GET and HEAD\n");
    if (hasBody(connection))
        return plainAnswer(MHD_HTTP_BAD_REQUEST, "a GET or HEAD request has no body\n");
    if (m_config.tls() && !TlsSupport::clientCertificatePasses(connection, m_config.tls()->clientAuth))
        return plainAnswer(MHD_HTTP_FORBIDDEN, "the client certificate does not pass\n");
    return std::nullopt;
}

// bcrypt takes tens of milliseconds by design: the worker checks while the connection waits.
bool HttpServer::checkPassword(MHD_Connection* connection, const std::shared_ptr<Pending>& pending) {
    // The per-address slot is taken before suspending and given back on every path: a failed
    // suspend, a full queue, or the worker's job after its verdict.
    const std::uint32_t from = clientAddress(connection);
    if (!claimPasswordCheck(from))
        return sendAnswer(connection, busy());
    pending->stage = Pending::Stage::CheckingPassword;
    if (!suspend(connection, pending)) {
        releasePasswordCheck(from);
        return sendAnswer(connection, plainAnswer(MHD_HTTP_SERVICE_UNAVAILABLE, "stopping\n"));
    }
    PasswordCheck& users = m_config.users();
    // The verdict is stored under m_mutex before resume, so the event thread, once woken, reads it
    // through passwordMatched.
    const bool queued = m_passwordWorker.post([this, pending, from, &users] {
        const bool matched = users.matches(pending->user, pending->password);
        {
            std::lock_guard lock(m_mutex);
            pending->passwordMatched = matched;
        }
        releasePasswordCheck(from);
        resume(pending);
    });
    // A full queue leaves passwordMatched as nullopt, and resuming at once makes handle answer
    // 503.
    if (!queued) {
        releasePasswordCheck(from);
        resume(pending);
    }
    return true;
}

bool HttpServer::claimPasswordCheck(std::uint32_t from) {
    std::lock_guard lock(m_mutex);
    // operator[] starts a new address at zero, and release erases the entry at zero. For example,
    // a ninth concurrent check from one address finds 8 and is refused.
    unsigned& outstanding = m_passwordChecksByAddress[from];
    if (outstanding >= kPasswordChecksPerAddress)
        return false;
    ++outstanding;
    return true;
}

void HttpServer::releasePasswordCheck(std::uint32_t from) {
    std::lock_guard lock(m_mutex);
    const auto found = m_passwordChecksByAddress.find(from);
    if (found != m_passwordChecksByAddress.end() && --found->second == 0)
        m_passwordChecksByAddress.erase(found);
}

// Tested and done under the same lock that stop takes. A connection is therefore either parked
// before stop collects m_suspended, or refused here.
bool HttpServer::suspend(MHD_Connection* connection, const std::shared_ptr<Pending>& pending) {
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return false;
    pending->connection = connection;
    MHD_suspend_connection(connection);
    pending->suspended = true;
    m_suspended.insert(pending);
    return true;
}

std::optional<bool> HttpServer::passwordMatched(const Pending& pending) {
    std::lock_guard lock(m_mutex);
    return pending.passwordMatched;
}

// The suspended flag makes any call after the first do nothing. The scrape callback, the worker,
// the refusal path and stop can each reach this point, and stop clears the flag itself.
void HttpServer::resume(const std::shared_ptr<Pending>& pending) {
    std::lock_guard lock(m_mutex);
    if (!pending->suspended)
        return;
    pending->suspended = false;
    m_suspended.erase(pending);
    MHD_resume_connection(pending->connection);
}
