#pragma once

// What orvlink asks of its own process that POSIX and Windows do differently: the set-up of its output,
// the number of sockets it may hold, and the stop request that ends `serve` (SIGINT and SIGTERM on POSIX;
// Ctrl+C, Ctrl+Break and the closing console on Windows).

namespace ProcessPlatform {

// First thing in main. A peer that closed is an error result, never a signal; what orvlink prints
// leaves byte for byte, with line feeds that scripts read alike on both systems.
void prepare();

// Many panels at once need many sockets: takes what the system allows.
void raiseSocketLimit();

// Before any other thread starts: from now on a stop request only wakes waitForStop.
void holdStopRequests();
void waitForStop();

} // namespace ProcessPlatform
