#include "PasswordCheck.h"

#include <nettle/blowfish.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <regex>

namespace {

// Enough for the users of one exporter; beyond it nothing more is remembered.
constexpr std::size_t kRememberedMatches = 64;
// Salt and hash of a bcrypt hash that no user has; the cost is put in front.
constexpr char kDummySaltAndHash[] = "UaSCsGlgpn1JYAjA0A//gOxbhge1ubWTsr8wp2FBlGT3tSne5Gioq";
constexpr std::size_t kCostAt = 4;

int costOf(const std::string& bcryptHash) {
    return std::stoi(bcryptHash.substr(kCostAt, 2));
}

// Checked for a user name that is not known, at the highest cost of the known
// ones: the answer then takes as long as a wrong password of a known user.
std::string dummyHash(const std::map<std::string, std::string>& hashes) {
    int cost = 4;
    for (const auto& [user, hash] : hashes)
        if (PasswordCheck::isBcrypt(hash))
            cost = std::max(cost, costOf(hash));
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "$2b$%02d$", cost);
    return prefix + std::string(kDummySaltAndHash);
}

// Nettle's bcrypt, as it is built for Windows too, where there is no crypt(3).
bool cryptMatches(const std::string& password, const std::string& hash) {
    return blowfish_bcrypt_verify(password.size(), reinterpret_cast<const std::uint8_t*>(password.data()),
                                  hash.size(), reinterpret_cast<const std::uint8_t*>(hash.data())) != 0;
}

} // namespace

bool PasswordCheck::isBcrypt(const std::string& hash) {
    static const std::regex bcrypt(R"(^\$2[aby]\$(0[4-9]|[12][0-9]|3[01])\$[./A-Za-z0-9]{53}$)");
    return std::regex_match(hash, bcrypt);
}

PasswordCheck::PasswordCheck(std::map<std::string, std::string> hashes)
    : m_hashes(std::move(hashes)), m_unknownUserHash(dummyHash(m_hashes)) {}

std::optional<bool> PasswordCheck::knownAnswer(const std::string& user, const std::string& password) {
    std::lock_guard lock(m_mutex);
    if (m_matched.count(user + '\0' + password) > 0)
        return true;
    return std::nullopt;
}

bool PasswordCheck::matches(const std::string& user, const std::string& password) {
    const auto found = m_hashes.find(user);
    if (found == m_hashes.end()) {
        cryptMatches(password, m_unknownUserHash);
        return false;
    }
    const std::string key = user + '\0' + password;
    {
        std::lock_guard lock(m_mutex);
        if (m_matched.count(key) > 0)
            return true;
    }
    if (!cryptMatches(password, found->second))
        return false;
    std::lock_guard lock(m_mutex);
    if (m_matched.size() < kRememberedMatches)
        m_matched.insert(key);
    return true;
}
