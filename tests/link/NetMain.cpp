#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <string>

// These tests bind and scan the 10.77.0.0/24 of a private namespace; refuse to
// run anywhere else.
static bool insidePrivateNamespace() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && std::string(entry->ifa_name) == "orv0") {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
            found = std::string(text) == "10.77.0.25";
        }
    }
    ::freeifaddrs(list);
    return found;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!insidePrivateNamespace()) {
        std::fprintf(stderr, "run through tests/netns-run.sh: no private test network here\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
