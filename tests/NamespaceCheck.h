#pragma once

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <string>

// True inside the namespace that netns-run.sh makes (orv0 is 10.77.0.25).
// Network tests bind and search 10.77.0.0/24 and must run nowhere else.
inline bool insidePrivateTestNetwork() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && std::string(entry->ifa_name) == "orv0") {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
            found = found || std::string(text) == "10.77.0.25";
        }
    }
    ::freeifaddrs(list);
    return found;
}
