/*
 * Runs a check of a single panel in the monitoring-plugins style. After validating the address, it
 * runs the library probe on a detached thread and waits on a condition variable for up to the
 * timeout. It then prints one line with the state and the elapsed time as performance data, and
 * returns the state as the exit status. On a timeout it prints CRITICAL and ends the process at
 * once, without returning.
 */
#include "PanelCheck.h"

#include <OrvMonitorDLL.h>


#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const char* stateName(PanelCheck::State state) {
    static const char* const names[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
    // The names are indexed by the State values 0 to 3, in declaration order.
    return names[state];
}

int report(PanelCheck::State state, const std::string& message, double seconds) {
    std::printf("ORVLINK %s - %s | time=%.3fs;;;0\n", stateName(state), message.c_str(), seconds);
    std::fflush(stdout);
    return state;
}

int reportProbe(const PanelProbe& probe) {
    if (probe.Status == 1)
        return report(PanelCheck::Ok, probe.IPAddr + " answers (status 1)", probe.Seconds);
    // Status 2 means a connection was made. The Failure text "status 0" picks the wording; any
    // other failure is reported as no answer.
    if (probe.Status == 2) {
        const std::string why = probe.Failure == "status 0" ? "answers with status 0" : "gives no answer";
        return report(PanelCheck::Warning, probe.IPAddr + " accepts the connection but " + why, probe.Seconds);
    }
    return report(PanelCheck::Critical, probe.IPAddr + " no connection: " + probe.Failure, probe.Seconds);
}

// The probe runs on its own thread so that the check's own time-out holds.
struct PendingProbe {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    PanelProbe probe;
};

} // namespace

int PanelCheck::unknown(const std::string& why) {
    std::printf("ORVLINK UNKNOWN - %s\n", why.c_str());
    std::fflush(stdout);
    return Unknown;
}

int PanelCheck::run(const std::string& address, double timeoutSeconds) {
    if (!IsPanelAddress(address))
        return unknown(address + " is not an IPv4 address");
    // Owned jointly with the detached thread, so the state stays valid while that thread writes to
    // it.
    auto pending = std::make_shared<PendingProbe>();
    std::thread([pending, address] {
        std::list<PanelProbe> probes;
        LinkEtherTestEach({address}, probes);
        std::lock_guard lock(pending->mutex);
        // An empty result becomes status 0, which reportProbe reports as CRITICAL.
        pending->probe = probes.empty() ? PanelProbe{address, 0, 0, "no descriptor"} : probes.front();
        pending->finished = true;
        pending->done.notify_one();
    }).detach();
    std::unique_lock lock(pending->mutex);
    // The predicate covers spurious wakeups and a notify that comes before the wait begins.
    // Because the thread sets finished under the same mutex, the value is read consistently.
    if (pending->done.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return pending->finished; }))
        return reportProbe(pending->probe);
    char limit[32];
    // %g drops trailing zeros: 10 prints as "10" and 2.5 as "2.5".
    std::snprintf(limit, sizeof limit, "%g", timeoutSeconds);
    report(Critical, address + " timed out after the check's " + limit + " s", timeoutSeconds);
    // The probe thread may still hold its socket; leave without waiting for it.
    std::_Exit(Critical);
}
