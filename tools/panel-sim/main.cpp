// panel-sim: plays simulated panels until it is ended.
//
//   panel-sim ADDRESS [options] [ADDRESS [options] ...]
//     --status N          status word of the status reply (default 1)
//     --identity TEXT     identity text, e.g. "MC01 md5abc Model Ver"
//     --host NAME         answer to the search's host-name question
//     --pictures FOLDER   picture files to serve (.svg ones are encoded)
//     --fault MODE        none refuse silent close slow short-header
//                         short-body huge-length hostile-names endless trickle
//                         trickle-name slow-content stall-after never-reads
//     --delay MS          reply delay of the slow mode, pause of the trickling ones
//     --piece BYTES       content piece of the slow-content mode
//     --stall-after N     pictures served before the stall-after mode stalls
// Every request received is printed as one line.

#include "SimulatedPanel.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

int usage() {
    std::fprintf(stderr, "usage: panel-sim ADDRESS [--status N] [--identity TEXT] [--host NAME] "
                         "[--pictures FOLDER] [--fault MODE] [--delay MS] [--piece BYTES] [--stall-after N] "
                         "[ADDRESS ...]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words = SimPlatform::utf8Arguments(argc, argv);
    const int count = static_cast<int>(words.size());
    std::vector<PanelConfig> configs;
    for (int i = 1; i < count; ++i) {
        std::string word = words[static_cast<std::size_t>(i)];
        if (word.rfind("--", 0) != 0) {
            configs.push_back(PanelConfig{});
            configs.back().address = word;
            continue;
        }
        if (configs.empty() || i + 1 >= count)
            return usage();
        std::string value = words[static_cast<std::size_t>(++i)];
        PanelConfig& config = configs.back();
        if (word == "--status")
            config.status = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
        else if (word == "--identity")
            config.identity = value;
        else if (word == "--host")
            config.hostName = value;
        else if (word == "--pictures")
            config.picturesFolder = value;
        else if (word == "--delay")
            config.replyDelayMs = std::atoi(value.c_str());
        else if (word == "--piece")
            config.trickleBytes = std::strtoul(value.c_str(), nullptr, 0);
        else if (word == "--stall-after")
            config.stallAfter = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
        else if (word == "--fault") {
            bool ok = false;
            config.fault = parsePanelFault(value, &ok);
            if (!ok)
                return usage();
        } else
            return usage();
    }
    if (configs.empty())
        return usage();

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::vector<std::unique_ptr<SimulatedPanel>> panels;
    std::vector<std::size_t> printed;
    for (const PanelConfig& config : configs) {
        panels.push_back(std::make_unique<SimulatedPanel>(config));
        if (!panels.back()->start()) {
            std::fprintf(stderr, "panel-sim: cannot listen on %s:%u\n", config.address.c_str(), config.port);
            return 1;
        }
        std::printf("panel %s listening\n", config.address.c_str());
        printed.push_back(0);
    }
    std::fflush(stdout);
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (std::size_t p = 0; p < panels.size(); ++p) {
            std::vector<LoggedRequest> log = panels[p]->requests();
            for (; printed[p] < log.size(); ++printed[p]) {
                const LoggedRequest& request = log[printed[p]];
                if (request.hostNameRequest) {
                    std::printf("%s GetHostName\n", panels[p]->config().address.c_str());
                    continue;
                }
                std::printf("%s command %u param %u client", panels[p]->config().address.c_str(), request.command,
                            request.cmdParam);
                for (std::size_t b = 8; b < 24 && b < request.raw.size(); ++b)
                    std::printf(" %02X", request.raw[b]);
                std::printf("\n");
            }
        }
        std::fflush(stdout);
    }
    return 0;
}
