#pragma once

// The web configuration file that Prometheus exporters read: TLS for the
// listener (tls_server_config) and users with bcrypt hashes (basic_auth_users).

#include "PasswordCheck.h"

#include <memory>
#include <optional>
#include <string>

class WebConfig final {
public:
    enum class ClientAuth { None, Request, RequireAny, VerifyIfGiven, RequireAndVerify };

    struct Tls {
        std::string certificatePem;
        std::string keyPem;
        std::string clientCaPem;
        ClientAuth clientAuth = ClientAuth::None;
        // GnuTLS priorities that hold min_version.
        std::string priorities;
    };

    // No TLS, no users: plain HTTP open to whoever reaches the listener.
    WebConfig() : m_users(std::make_shared<PasswordCheck>()) {}

    // Reads and checks FILE, with the files it names; nullopt with a message
    // in `error` when anything in it is wrong.
    static std::optional<WebConfig> read(const std::string& path, std::string& error);

    const std::optional<Tls>& tls() const { return m_tls; }
    PasswordCheck& users() const { return *m_users; }

private:
    std::optional<Tls> m_tls;
    std::shared_ptr<PasswordCheck> m_users;
};
