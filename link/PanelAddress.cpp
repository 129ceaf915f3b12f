#include "OrvMonitorDLL.h"

#include <arpa/inet.h>

bool IsPanelAddress(const std::string& text) {
    in_addr parsed{};
    return ::inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

std::string NetworkOfAddress(const std::string& address) {
    if (!IsPanelAddress(address))
        return {};
    return address.substr(0, address.rfind('.')) + ".0/24";
}
