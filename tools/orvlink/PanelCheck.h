#pragma once

// A check in the monitoring-plugins convention: one line of output with
// performance data, and the exit status OK 0, WARNING 1, CRITICAL 2, UNKNOWN 3.

#include <string>

class PanelCheck final {
public:
    enum State { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

    // Probes the panel; gives up after `timeoutSeconds` with CRITICAL.
    // Prints the line and gives the exit status.
    static int run(const std::string& address, double timeoutSeconds);
    // The UNKNOWN line for a check that could not run.
    static int unknown(const std::string& why);
};
