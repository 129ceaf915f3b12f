// delay-line: puts addresses a round trip away and runs a command beside them.
//
//   delay-line ROUND_TRIP_MS ADDRESS [ADDRESS ...] -- COMMAND [ARGUMENTS]
//
// The addresses are routed from the caller's network namespace into a
// private one where COMMAND runs (a panel-sim on those addresses, say);
// every packet between the two is held for half the round trip. Needs root
// and /dev/net/tun; meant for the private namespaces of tests and benchmarks.
// Ends, and ends COMMAND, on SIGINT or SIGTERM.

#include "DelayLine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}
} // namespace

int main(int argc, char** argv) {
    int separator = 1;
    while (separator < argc && std::string(argv[separator]) != "--")
        ++separator;
    if (argc < 5 || separator < 3 || separator + 1 >= argc) {
        std::fprintf(stderr, "usage: delay-line ROUND_TRIP_MS ADDRESS [ADDRESS ...] -- COMMAND [ARGUMENTS]\n");
        return 2;
    }
    DelayLine line(std::chrono::milliseconds(std::atoi(argv[1])), std::vector<std::string>(argv + 2, argv + separator));
    std::string error;
    if (!line.open(error)) {
        std::fprintf(stderr, "delay-line: %s\n", error.c_str());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[separator + 1], nullptr, nullptr, argv + separator + 1, environ) != 0) {
        std::fprintf(stderr, "delay-line: cannot start %s\n", argv[separator + 1]);
        return 1;
    }
    line.run(g_stop);
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    return 0;
}
