#pragma once

// The users of the exporter and their bcrypt hashes, checked with the
// system's crypt(3). A check costs tens of milliseconds by design, so a
// password that matched is remembered and the next scrape is not slowed. An
// unknown user name costs a check too, so the time of an answer does not tell
// which users exist.

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

class PasswordCheck final {
public:
    PasswordCheck() = default;
    explicit PasswordCheck(std::map<std::string, std::string> hashes);
    PasswordCheck(const PasswordCheck& other) : m_hashes(other.m_hashes), m_unknownUserHash(other.m_unknownUserHash) {}
    PasswordCheck& operator=(const PasswordCheck&) = delete;

    // A bcrypt hash ($2a$, $2b$ or $2y$, cost, salt and hash) that crypt(3) takes.
    static bool isBcrypt(const std::string& hash);

    bool empty() const { return m_hashes.empty(); }
    // Without the slow check: true for a pair that matched before, nullopt when
    // only matches() can tell.
    std::optional<bool> knownAnswer(const std::string& user, const std::string& password);
    bool matches(const std::string& user, const std::string& password);

private:
    const std::map<std::string, std::string> m_hashes;
    const std::string m_unknownUserHash;
    std::mutex m_mutex;
    std::set<std::string> m_matched;
};
