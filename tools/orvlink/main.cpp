// orvlink: the library's panel operations from the command line, for people,
// scripts and monitoring systems. `orvlink --help` lists the commands; the
// manual page orvlink.1 says the same at length and must follow this text.

#include "JsonText.h"
#include "MetricsExporter.h"
#include "PanelCheck.h"
#include "PanelReport.h"
#include "ProcessPlatform.h"
#include "WatchedPanelList.h"
#include "WebConfig.h"

#include <NarrowText.h>
#include <OrvMonitorDLL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Printed by --help and -h; the per-command usage lines below repeat parts of it.
constexpr char kUsage[] = R"(usage: orvlink COMMAND [ARGUMENTS]

Talks to OrvMonitor HMI panels on TCP port 9001.

Commands:
  check ADDRESS [--timeout SECONDS]
      Checks one panel as a monitoring plugin: OK (exit 0), WARNING (exit 1),
      CRITICAL (exit 2) or UNKNOWN (exit 3), one line with performance data.
      The check gives up after SECONDS (default 10, at most 3600).
  status --list FILE [--format text|json|prometheus]
      Probes every panel of the list file FILE at once and prints its address,
      remarks, machine code, status (0, 1 or 2) and probe seconds. Exit 0 when
      every panel answers with status 1, else 1.
  serve --list FILE [--listen ADDRESS:PORT] [--web.config.file CONFIG] [--probe-any]
      Prometheus exporter: GET /metrics probes the panels of FILE, GET
      /probe?target=ADDRESS probes one panel of FILE (any address with
      --probe-any). Listens on 127.0.0.1:9877 unless told otherwise; reads FILE
      again when it changes. CONFIG sets TLS and users with bcrypt passwords
      (tls_server_config, basic_auth_users).
  scan [--network NAME|A.B.C.0/24] [--json]
      Searches a local /24 network for panels (default: the first network of
      `orvlink networks`) and prints one "ADDRESS<TAB>HOST NAME" line each.
  networks
      Lists the local networks that can be searched: name, address, network.
  probe ADDRESS
      Status probe: prints 0, 1 or 2.
  test ADDRESS
      Connection test: prints 0 or 1.
  identity ADDRESS
      Prints the machine code, MD5 value, word 3 and word 4 of the panel.
  pictures ADDRESS FOLDER
      Downloads the panel's pictures into the temporary directory.

Options:
  --help       prints this text
  --version    prints the version
)";

// Exit status for wrong command lines, while failures return 1; check instead reports such errors
// as UNKNOWN.
constexpr int kUsageError = 2;
constexpr double kDefaultCheckTimeout = 10;
// Beyond an hour a check is a mistake, and the time would overflow its report.
constexpr double kMaxCheckTimeout = 3600;
// Loopback by default, so the exporter is not reachable from other hosts until --listen says
// otherwise.
constexpr char kDefaultListen[] = "127.0.0.1:9877";

int usageError(const std::string& why) {
    std::fprintf(stderr, "orvlink: %s\nTry 'orvlink --help'.\n", why.c_str());
    return kUsageError;
}

int failure(const std::string& why) {
    std::fprintf(stderr, "orvlink: %s\n", why.c_str());
    return 1;
}

// The words after the command: "--name value" options and plain operands.
struct Arguments {
    // Words that are not options, in order.
    std::vector<std::string> operands;
    // Kept in order given; option() returns the first match, so a repeated option keeps its first
    // value.
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> flags;
    // Only the last problem met is kept; an empty value means the words parsed.
    std::string error;

    std::optional<std::string> option(const std::string& name) const {
        for (const auto& [key, value] : options)
            if (key == name)
                return value;
        return std::nullopt;
    }
    bool flag(const std::string& name) const {
        for (const std::string& given : flags)
            if (given == name)
                return true;
        return false;
    }
};

// Starts at argv[2], after the program and the command. A value option takes the next word
// whatever it is, so "--list --format" gives the list the value "--format". Words with a single
// dash, such as "-v", land among the operands.
Arguments parseArguments(int argc, char** argv, const std::vector<std::string>& valueOptions,
                         const std::vector<std::string>& flagOptions) {
    Arguments arguments;
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        const bool takesValue = std::find(valueOptions.begin(), valueOptions.end(), word) != valueOptions.end();
        const bool isFlag = std::find(flagOptions.begin(), flagOptions.end(), word) != flagOptions.end();
        if (takesValue && i + 1 < argc)
            arguments.options.emplace_back(word, argv[++i]);
        else if (takesValue)
            arguments.error = word + " needs a value";
        else if (isFlag)
            arguments.flags.push_back(word);
        else if (word.rfind("--", 0) == 0)
            arguments.error = "unknown option " + word;
        else
            arguments.operands.push_back(word);
    }
    return arguments;
}

int probe(std::string address) {
    int result = LinkEtherTest(&address);
    std::printf("%d\n", result);
    // Prints the raw status and exits 0 for any nonzero one; 0 exits 1.
    return result == 0 ? 1 : 0;
}

int test(std::string address) {
    int result = LinkEtherTest2(&address);
    std::printf("%d\n", result);
    return result == 1 ? 0 : 1;
}

int identity(std::string address) {
    PanelIdentity identity;
    // No connection exits 1 before printing; a connection without an MD5 value prints the fields
    // and then exits 1.
    if (LinkPanelIdentity(&address, identity) == 0)
        return failure("no connection to " + address);
    std::printf("machine-code\t%s\nmd5\t%s\nword3\t%s\nword4\t%s\n", identity.MachineCode.c_str(),
                identity.MD5Value.c_str(), identity.Model.c_str(), identity.Version.c_str());
    return identity.MD5Value.empty() ? 1 : 0;
}

int pictures(std::string address, std::string folder) {
    int result = SavePicToFolder(&address, &folder);
    std::printf("%d\n", result);
    return result == 1 ? 0 : 1;
}

int check(const Arguments& arguments) {
    // Wrong arguments end as UNKNOWN rather than exit 2, so a monitoring system still gets a
    // plugin status.
    if (!arguments.error.empty() || arguments.operands.size() != 1) {
        std::fprintf(stderr, "usage: orvlink check ADDRESS [--timeout SECONDS]\n");
        return PanelCheck::unknown(arguments.error.empty() ? "wrong arguments" : arguments.error);
    }
    double timeout = kDefaultCheckTimeout;
    if (const std::optional<std::string> text = arguments.option("--timeout")) {
        char* end = nullptr;
        timeout = std::strtod(text->c_str(), &end);
        // The whole text must be a number: "10s", "", "nan" and "inf" are refused; !(timeout > 0)
        // refuses 0, negatives and NaN alike. "0.5" passes and "3600.1" does not.
        if (end == text->c_str() || *end != '\0' || !std::isfinite(timeout) || !(timeout > 0) ||
            timeout > kMaxCheckTimeout)
            return PanelCheck::unknown("--timeout " + *text + " is not a number of seconds above 0 and up to 3600");
    }
    return PanelCheck::run(arguments.operands.front(), timeout);
}

std::optional<std::list<HMIInfo>> readList(const std::string& path) {
    // A copy, as the loader is given a pointer to a string.
    std::string file = path;
    std::list<HMIInfo> panels;
    if (LoadHMIInfoFromXml(&file, panels) != 1)
        return std::nullopt;
    return panels;
}

int status(const Arguments& arguments) {
    // Options are read before the error check; they are only used once it passes.
    const std::optional<std::string> list = arguments.option("--list");
    const std::string format = arguments.option("--format").value_or("text");
    if (!arguments.error.empty())
        return usageError(arguments.error);
    if (!list || !arguments.operands.empty())
        return usageError("usage: orvlink status --list FILE [--format text|json|prometheus]");
    if (format != "text" && format != "json" && format != "prometheus")
        return usageError("unknown format " + format + " (text, json or prometheus)");
    const std::optional<std::list<HMIInfo>> panels = readList(*list);
    if (!panels)
        return failure("cannot read the list file " + *list + " (missing, unreadable or not a panel list)");
    // Every panel is probed at once, so the descriptor limit is raised first.
    ProcessPlatform::raiseSocketLimit();
    const PanelReport report = PanelReport::probe(*panels);
    const std::string out = format == "json"         ? report.json()
                            : format == "prometheus" ? report.prometheus()
                                                     : report.text();
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Exit 1 when any panel does not answer with status 1, after the whole report is printed.
    return report.allAnswer() ? 0 : 1;
}

std::optional<std::pair<std::string, int>> splitListen(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const long port = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (end == text.c_str() + colon + 1 || *end != '\0' || port < 1 || port > 65535)
        return std::nullopt;
    return std::make_pair(text.substr(0, colon), static_cast<int>(port));
}

int serve(const Arguments& arguments) {
    const std::optional<std::string> list = arguments.option("--list");
    const std::string listenText = arguments.option("--listen").value_or(kDefaultListen);
    const std::optional<std::string> webConfigFile = arguments.option("--web.config.file");
    if (!arguments.error.empty())
        return usageError(arguments.error);
    if (!list || !arguments.operands.empty())
        return usageError("usage: orvlink serve --list FILE [--listen ADDRESS:PORT] [--web.config.file CONFIG] "
                          "[--probe-any]");
    const std::optional<std::pair<std::string, int>> listen = splitListen(listenText);
    if (!listen)
        return usageError("--listen " + listenText + " is not ADDRESS:PORT");
    // Stays the open default unless --web.config.file is given and reads without error.
    WebConfig webConfig;
    if (webConfigFile) {
        std::string error;
        std::optional<WebConfig> read = WebConfig::read(*webConfigFile, error);
        if (!read)
            return failure("the web configuration " + *webConfigFile + " is wrong: " + error);
        webConfig = std::move(*read);
    }
    // Built before the exporter in this scope, so the exporter, which is handed the list, is
    // destroyed first.
    WatchedPanelList panels(*list);
    if (!panels.load())
        return failure("cannot read the list file " + *list + " (missing, unreadable or not a panel list)");
    ProcessPlatform::raiseSocketLimit();
    // A stop request ends the server; this thread waits for it.
    ProcessPlatform::holdStopRequests();
    // Read before webConfig is moved into the exporter.
    const bool tls = webConfig.tls().has_value();
    {
        // The inner scope ends the exporter, including on the early return after a failed start,
        // before the final message.
        MetricsExporter exporter(panels, std::move(webConfig), arguments.flag("--probe-any"));
        std::string error;
        if (!exporter.start(listen->first, listen->second, error))
            return failure("cannot listen on " + listenText + ": " + error);
        std::fprintf(stderr, "orvlink: serving %s on %s://%s/metrics\n", list->c_str(), tls ? "https" : "http",
                     listenText.c_str());
        // Blocks this thread until a stop request sets the event.
        ProcessPlatform::waitForStop();
        // Closes the connections, then cancels the probes in flight and waits for their threads.
        exporter.stop();
    }
    // Printed only after the exporter is stopped and destroyed.
    std::fprintf(stderr, "orvlink: stopped, every probe ended\n");
    return 0;
}

int networks() {
    std::list<LocalNetwork> found;
    // Exit 1 when no network is found; otherwise each is printed as name, address and network,
    // separated by tabs.
    if (LocalNetworks(found) == 0)
        return failure("no network to search (no interface is up with an IPv4 address)");
    for (const LocalNetwork& network : found)
        std::printf("%s\t%s\t%s\n", network.Name.c_str(), network.Address.c_str(), network.Network.c_str());
    return 0;
}

// The network that --network names: a local interface, or a network text.
std::optional<std::string> networkToSearch(const Arguments& arguments, std::string& error) {
    std::list<LocalNetwork> local;
    // Its result is not used; an empty list stands for no local network.
    LocalNetworks(local);
    const std::optional<std::string> asked = arguments.option("--network");
    if (!asked) {
        if (local.empty())
            error = "no network to search (no interface is up with an IPv4 address)";
        return local.empty() ? std::nullopt : std::optional<std::string>(local.front().Network);
    }
    // An interface name is tried before network text, so an interface named like an address wins.
    for (const LocalNetwork& network : local)
        if (network.Name == *asked)
            return network.Network;
    const bool slash24 = asked->find('/') == std::string::npos || asked->substr(asked->find('/')) == "/24";
    const std::string network = NetworkOfAddress(asked->substr(0, asked->find('/')));
    if (!network.empty() && slash24)
        return network;
    error = *asked + " is neither a local interface (see orvlink networks) nor a network A.B.C.0/24";
    return std::nullopt;
}

int scan(const Arguments& arguments) {
    if (!arguments.error.empty())
        return usageError(arguments.error);
    if (!arguments.operands.empty())
        return usageError("usage: orvlink scan [--network NAME|A.B.C.0/24] [--json]");
    std::string error;
    std::optional<std::string> network = networkToSearch(arguments, error);
    if (!network)
        return failure(error);
    std::list<ScanHmi> found;
    const int result = SacnEthDeviceOn(&*network, found);
    // The panels found are printed before the result is judged; JSON recodes each field to UTF-8
    // while text prints the fields as they are.
    if (arguments.flag("--json")) {
        nlohmann::json panels = nlohmann::json::array();
        for (const ScanHmi& panel : found) {
            const std::string address = NarrowText::toUtf8(panel.IPAddr);
            panels.push_back({{"address", address}, {"host_name", NarrowText::toUtf8(panel.HostName)}});
        }
        std::fputs(JsonText::indented(panels).c_str(), stdout);
    } else {
        for (const ScanHmi& panel : found)
            std::printf("%s\t%s\n", panel.IPAddr.c_str(), panel.HostName.c_str());
    }
    // Exit 1 when the search does not return 1, even after printing panels.
    if (result != 1)
        return failure("no panel answers on " + *network);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Runs before any output, so every line below is written in binary mode.
    ProcessPlatform::prepare();
    if (argc < 2)
        return usageError("no command given");
    const std::string verb = argv[1];
    if (verb == "--help" || verb == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (verb == "--version") {
        std::printf("orvlink %s\n", ORVLINK_VERSION);
        return 0;
    }
    if (verb == "check")
        return check(parseArguments(argc, argv, {"--timeout"}, {}));
    if (verb == "status")
        return status(parseArguments(argc, argv, {"--list", "--format"}, {}));
    if (verb == "serve")
        return serve(parseArguments(argc, argv, {"--list", "--listen", "--web.config.file"}, {"--probe-any"}));
    if (verb == "scan")
        return scan(parseArguments(argc, argv, {"--network"}, {"--json"}));
    // Commands without options must have exactly their count of words; extra or missing words fall
    // through to the unknown command error.
    if (verb == "networks" && argc == 2)
        return networks();
    if (argc == 3 && verb == "probe")
        return probe(argv[2]);
    if (argc == 3 && verb == "test")
        return test(argv[2]);
    if (argc == 3 && verb == "identity")
        return identity(argv[2]);
    if (argc == 4 && verb == "pictures")
        return pictures(argv[2], argv[3]);
    return usageError("unknown command or wrong arguments: " + verb);
}
