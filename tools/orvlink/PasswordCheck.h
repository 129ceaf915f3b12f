#pragma once

// The users of the exporter and their bcrypt hashes, checked with the
// system's crypt(3). A check costs tens of milliseconds by design, so a
// password that matched is remembered and the next scrape is not slowed.

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

class PasswordCheck final {
public:
    PasswordCheck() = default;
    explicit PasswordCheck(std::map<std::string, std::string> hashes) : m_hashes(std::move(hashes)) {}
    PasswordCheck(const PasswordCheck& other) : m_hashes(other.m_hashes) {}
    PasswordCheck& operator=(const PasswordCheck&) = delete;

    // A bcrypt hash ($2a$, $2b$ or $2y$, cost, salt and hash) that crypt(3) takes.
    static bool isBcrypt(const std::string& hash);

    bool empty() const { return m_hashes.empty(); }
    // Without the slow check: true for a pair that matched before, false for an
    // unknown user, nullopt when only matches() can tell.
    std::optional<bool> knownAnswer(const std::string& user, const std::string& password);
    bool matches(const std::string& user, const std::string& password);

private:
    const std::map<std::string, std::string> m_hashes;
    std::mutex m_mutex;
    std::set<std::string> m_matched;
};
