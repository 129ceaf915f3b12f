/*
 * Runs the network-dependent tests only inside the private test network, and exits with 1 anywhere
 * else.
 */
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!TestPlatform::insidePrivateTestNetwork()) {
        std::fprintf(stderr, "run through tests/netns-run.sh: no private test network here\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
