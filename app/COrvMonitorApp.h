#pragma once

// Start-up and exit of the program: the language file, then the main window
// until it closes.
class COrvMonitorApp final {
public:
    // Returns the process exit code.
    int run();
};
