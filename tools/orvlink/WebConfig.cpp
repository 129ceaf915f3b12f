/*
 * Parses the YAML web configuration, rejects any setting it does not know, reads the files it
 * names and checks them, and builds a WebConfig. Helpers throw ConfigError; read catches that,
 * along with yaml-cpp's own exceptions, and turns it into the error text, so a half-read
 * configuration never escapes. The TLS section asks TlsSupport before anything else, so a build
 * without TLS refuses any tls_server_config.
 */
#include "WebConfig.h"

#include "TlsSupport.h"

#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// The client_auth_type names accepted in the file and the policy each selects.
const std::map<std::string, WebConfig::ClientAuth> kClientAuth = {
    {"NoClientCert", WebConfig::ClientAuth::None},
    {"RequestClientCert", WebConfig::ClientAuth::Request},
    {"RequireAnyClientCert", WebConfig::ClientAuth::RequireAny},
    {"VerifyClientCertIfGiven", WebConfig::ClientAuth::VerifyIfGiven},
    {"RequireAndVerifyClientCert", WebConfig::ClientAuth::RequireAndVerify},
};

// GnuTLS priority strings: each min_version keeps the NORMAL set and removes every protocol
// version below it, so TLS12 strips 1.0 and 1.1.
const std::map<std::string, std::string> kMinVersion = {
    {"TLS10", "NORMAL"},
    {"TLS11", "NORMAL:-VERS-TLS1.0"},
    {"TLS12", "NORMAL:-VERS-TLS1.0:-VERS-TLS1.1"},
    {"TLS13", "NORMAL:-VERS-TLS1.0:-VERS-TLS1.1:-VERS-TLS1.2"},
};

struct ConfigError {
    std::string message;
};

// Throws on an unknown key so a misspelt setting fails instead of being ignored; a key that is not
// text makes as<std::string> throw a yaml-cpp exception, reported as not YAML.
void onlyKeys(const YAML::Node& map, const std::string& where, const std::set<std::string>& known) {
    if (!map.IsMap())
        throw ConfigError{where + " is not a mapping"};
    for (const auto& entry : map) {
        const std::string key = entry.first.as<std::string>();
        if (known.count(key) == 0)
            throw ConfigError{"unknown setting " + key + " in " + where};
    }
}

std::string text(const YAML::Node& map, const std::string& key) {
    const YAML::Node value = map[key];
    // An absent key and a key with no value both count as unset; a nested mapping or list throws.
    if (!value || value.IsNull())
        return "";
    if (!value.IsScalar())
        throw ConfigError{key + " is not a text"};
    return value.as<std::string>();
}

// Paths in the file are relative to the file's folder.
std::string readNamedFile(const std::filesystem::path& folder, const std::string& key, const std::string& name) {
    // An absolute name is kept as given. With a configuration at /etc/orvlink/web.yml, cert_file
    // tls/cert.pem becomes /etc/orvlink/tls/cert.pem; a configuration named without a folder
    // leaves names relative to the working directory.
    const std::filesystem::path path =
        std::filesystem::path(name).is_absolute() ? std::filesystem::path(name) : folder / name;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    // A file that fails to open leaves the stream failed; an empty file is refused here as well.
    if (!file || content.str().empty())
        throw ConfigError{key + " " + path.string() + " cannot be read"};
    return content.str();
}

void checkKeyPair(const std::string& certificate, const std::string& key) {
    const std::string error = TlsSupport::keyPairError(certificate, key);
    if (!error.empty())
        throw ConfigError{"cert_file and key_file are not a certificate and its key: " + error};
}

WebConfig::Tls readTls(const YAML::Node& node, const std::filesystem::path& folder) {
    if (const std::string missing = TlsSupport::missing(); !missing.empty())
        throw ConfigError{"tls_server_config: " + missing};
    onlyKeys(node, "tls_server_config", {"cert_file", "key_file", "client_ca_file", "client_auth_type", "min_version"});
    const std::string certificateFile = text(node, "cert_file");
    const std::string keyFile = text(node, "key_file");
    if (certificateFile.empty() || keyFile.empty())
        throw ConfigError{"tls_server_config needs both cert_file and key_file"};
    WebConfig::Tls tls;
    tls.certificatePem = readNamedFile(folder, "cert_file", certificateFile);
    tls.keyPem = readNamedFile(folder, "key_file", keyFile);
    checkKeyPair(tls.certificatePem, tls.keyPem);
    const std::string clientCaFile = text(node, "client_ca_file");
    std::string clientAuth = text(node, "client_auth_type");
    // Without an explicit type the CA file decides: absent gives NoClientCert, present gives
    // RequireAndVerifyClientCert.
    if (clientAuth.empty())
        clientAuth = clientCaFile.empty() ? "NoClientCert" : "RequireAndVerifyClientCert";
    const auto policy = kClientAuth.find(clientAuth);
    if (policy == kClientAuth.end())
        throw ConfigError{"client_auth_type " + clientAuth +
                          " is none of NoClientCert, RequestClientCert, "
                          "RequireAnyClientCert, VerifyClientCertIfGiven, RequireAndVerifyClientCert"};
    tls.clientAuth = policy->second;
    // The client's certificate is asked for only with authorities to check it against.
    if (tls.clientAuth != WebConfig::ClientAuth::None && clientCaFile.empty())
        throw ConfigError{"client_auth_type " + clientAuth + " needs client_ca_file"};
    if (!clientCaFile.empty()) {
        tls.clientCaPem = readNamedFile(folder, "client_ca_file", clientCaFile);
        if (!TlsSupport::holdsTrust(tls.clientCaPem))
            throw ConfigError{"client_ca_file holds no certificate"};
    }
    const std::string minVersion = text(node, "min_version");
    // An absent min_version means TLS12, so the error text only ever shows a value that was given.
    const auto priorities = kMinVersion.find(minVersion.empty() ? "TLS12" : minVersion);
    if (priorities == kMinVersion.end())
        throw ConfigError{"min_version " + minVersion + " is none of TLS10, TLS11, TLS12, TLS13"};
    tls.priorities = priorities->second;
    return tls;
}

std::map<std::string, std::string> readUsers(const YAML::Node& node) {
    if (!node.IsMap())
        throw ConfigError{"basic_auth_users is not a mapping of user names to bcrypt hashes"};
    std::map<std::string, std::string> users;
    for (const auto& entry : node) {
        const std::string user = entry.first.as<std::string>();
        // A value that is not a scalar becomes empty text and goes through the same bcrypt check
        // as any other.
        const std::string hash = entry.second.IsScalar() ? entry.second.as<std::string>() : "";
        // A colon is refused because Basic authentication splits user and password at the first
        // colon.
        if (user.empty() || user.find(':') != std::string::npos)
            throw ConfigError{"basic_auth_users: the user name '" + user + "' is empty or holds a colon"};
        if (!PasswordCheck::isBcrypt(hash))
            throw ConfigError{"basic_auth_users: the password of " + user + " is not a bcrypt hash"};
        // Should a user appear twice, emplace keeps the first hash.
        users.emplace(user, hash);
    }
    return users;
}

} // namespace

std::optional<WebConfig> WebConfig::read(const std::string& path, std::string& error) {
    try {
        const YAML::Node root = YAML::LoadFile(path);
        WebConfig config;
        // An empty file parses to a null root and yields the open default: plain HTTP, no users.
        if (root.IsNull())
            return config;
        onlyKeys(root, "the web configuration", {"tls_server_config", "basic_auth_users"});
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        // A section present with no value counts as absent.
        if (root["tls_server_config"] && !root["tls_server_config"].IsNull())
            config.m_tls = readTls(root["tls_server_config"], folder);
        if (root["basic_auth_users"] && !root["basic_auth_users"].IsNull())
            config.m_users = std::make_shared<PasswordCheck>(readUsers(root["basic_auth_users"]));
        return config;
    } catch (const ConfigError& wrong) {
        error = wrong.message;
    } catch (const YAML::BadFile&) {
        error = "it cannot be read";
    } catch (const YAML::Exception& wrong) {
        error = "it is not YAML: " + std::string(wrong.what());
    }
    return std::nullopt;
}
