// The network search over the namespace's 10.77.0.0/24.

#include "PanelTestSupport.h"

#include <OrvMonitorDLL.h>
#include <RunCommand.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the delay lines run in this process's environment.
extern char** environ;

namespace {

class ScanTest : public PanelTest {};

using Records = std::vector<std::pair<std::string, std::string>>;

// Flattens the records into pairs so one EXPECT_EQ compares the whole list and prints both sides
// on a mismatch.
Records recordsOf(const std::list<ScanHmi>& found) {
    Records records;
    for (const ScanHmi& record : found)
        records.emplace_back(record.IPAddr, record.HostName);
    return records;
}

// Elapsed wall time on the monotonic clock, which a change of system time does not disturb.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The panels start in the order 9, 2, 5, 12, 7, but the results come in address order. The silent
// and closing panels still accept, so they are listed with empty names. The refusing panel 7 is
// missing. The 150-character name is kept to its first 128 characters.
TEST_F(ScanTest, FindsEveryAcceptingHostInAddressOrder) {
    PanelConfig named;
    named.address = panelAddress(9);
    named.hostName = "PanelNine";
    startPanel(named);
    PanelConfig silent;
    silent.address = panelAddress(2);
    silent.fault = PanelFault::Silent;
    startPanel(silent);
    PanelConfig closing;
    closing.address = panelAddress(5);
    closing.fault = PanelFault::CloseAtOnce;
    startPanel(closing);
    PanelConfig longName;
    longName.address = panelAddress(12);
    longName.hostName = std::string(150, 'n');
    startPanel(longName);
    PanelConfig refusing;
    refusing.address = panelAddress(7);
    refusing.fault = PanelFault::Refuse;
    startPanel(refusing);

    std::list<ScanHmi> found = {{"earlier", "record"}};
    // The earlier record stays at the front and 1 reports that something was found.
    EXPECT_EQ(SacnEthDevice(found), 1);
    const Records expected = {
        {"earlier", "record"},
        {panelAddress(2), ""},
        {panelAddress(5), ""},
        {panelAddress(9), "PanelNine"},
        {panelAddress(12), std::string(128, 'n')},
    };
    EXPECT_EQ(recordsOf(found), expected);
}

TEST_F(ScanTest, SilentHostsAreAllRecorded) {
    // One after the other, each of these would cost its whole second.
    Records expected;
    // All six silent panels must still appear, ahead of the named one that follows them.
    for (int n = 0; n < 6; ++n) {
        PanelConfig silent;
        silent.address = panelAddress(n);
        silent.fault = PanelFault::Silent;
        startPanel(silent);
        expected.emplace_back(silent.address, "");
    }
    PanelConfig named;
    named.address = panelAddress(6);
    named.hostName = "after";
    startPanel(named);
    expected.emplace_back(named.address, "after");
    std::list<ScanHmi> found;
    EXPECT_EQ(SacnEthDevice(found), 1);
    EXPECT_EQ(recordsOf(found), expected);
}

// With no panel anywhere the result is 0 and the list keeps its one entry.
TEST_F(ScanTest, NothingFoundLeavesTheList) {
    std::list<ScanHmi> found = {{"kept", ""}};
    EXPECT_EQ(SacnEthDevice(found), 0);
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(ScanTest, TriesTheHostsOwnAddress) {
    PanelConfig self;
    self.address = kHostAddress;
    self.hostName = "me";
    startPanel(self);
    std::list<ScanHmi> found;
    EXPECT_EQ(SacnEthDevice(found), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().IPAddr, kHostAddress);
    EXPECT_EQ(found.front().HostName, "me");
}

TEST_F(ScanTest, TricklingHostCostsAtMostItsSecond) {
    // One byte every 300 ms would hold a per-byte time-out for 12 s.
    PanelConfig trickling;
    // At 300 ms a byte, the second allowed for the whole exchange leaves room for about four bytes
    // of the 40-character name. The scan must therefore end well within 3 s.
    trickling.address = panelAddress(3);
    trickling.hostName = std::string(40, 't');
    trickling.fault = PanelFault::TrickleName;
    trickling.replyDelayMs = 300;
    startPanel(trickling);
    const auto start = std::chrono::steady_clock::now();
    std::list<ScanHmi> found;
    EXPECT_EQ(SacnEthDevice(found), 1);
    EXPECT_LT(secondsSince(start), 3.0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().IPAddr, trickling.address);
    EXPECT_LE(found.front().HostName.size(), 4u);
}

// Every address of 10.77.0.0/24 is local while it lives, and one panel on
// 0.0.0.0 answers them all.
class FullNetworkScanTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        ASSERT_TRUE(runCommand({"ip", "route", "add", "local", "10.77.0.0/24", "dev", "lo", "table", "local"}));
        PanelConfig everywhere;
        everywhere.address = "0.0.0.0";
        everywhere.hostName = "any";
        startPanel(everywhere);
    }
    void TearDown() override {
        runCommand({"ip", "route", "del", "local", "10.77.0.0/24", "dev", "lo", "table", "local"});
        PanelTest::TearDown();
    }
};

// The search in a child process short of descriptors: `limit` open at most,
// a few already taken. Gives the addresses found, one a line.
std::string searchUnderDescriptorLimit(rlim_t limit) {
    // The child points descriptor 3 at the pipe's write end and closes everything from 4 up. It
    // then caps descriptors at `limit` and opens eight more. With a limit of 256 that uses 12 and
    // leaves 244, fewer than the 254 hosts. The search therefore cannot hold a descriptor for
    // every host at once.
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(channel[1], 3);
        ::close_range(4, ~0U, 0);
        const rlimit limits{limit, limit};
        ::setrlimit(RLIMIT_NOFILE, &limits);
        for (int taken = 0; taken < 8; ++taken)
            ::open("/dev/null", O_RDONLY);
        std::list<ScanHmi> found;
        SacnEthDevice(found);
        std::string lines;
        for (const ScanHmi& record : found)
            lines += record.IPAddr + " " + record.HostName + "\n";
        [[maybe_unused]] ssize_t written = ::write(3, lines.data(), lines.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string lines;
    char buffer[4096];
    ssize_t n;
    // Reads until the child exits and its end of the pipe closes, then reaps it.
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0)
        lines.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return lines;
}

// Every host from .1 to .254, the host's own .25 included, must be found with the name "any". The
// count of 254 lines rules out duplicates and extras.
TEST_F(FullNetworkScanTest, FindsAll254HostsWithin256Descriptors) {
    const std::string found = searchUnderDescriptorLimit(256);
    std::string missing;
    for (int host = 1; host <= 254; ++host) {
        const std::string line = "10.77.0." + std::to_string(host) + " any\n";
        if (found.find(line) == std::string::npos)
            missing += line;
    }
    EXPECT_EQ(missing, "");
    EXPECT_EQ(std::count(found.begin(), found.end(), '\n'), 254);
}

// A second card on 10.88.0.0/24 with a panel behind it, brought up after orv0.
class TwoNetworkScanTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        ASSERT_TRUE(runCommand({"ip", "link", "add", "orv2", "type", "veth", "peer", "name", "orv3"}));
        ASSERT_TRUE(runCommand({"ip", "addr", "add", "10.88.0.25/24", "dev", "orv2"}));
        ASSERT_TRUE(runCommand({"ip", "link", "set", "orv2", "up"}));
        ASSERT_TRUE(runCommand({"ip", "link", "set", "orv3", "up"}));
        ASSERT_TRUE(runCommand({"ip", "addr", "add", "10.88.0.30/32", "dev", "lo"}));
        PanelConfig far;
        far.address = "10.88.0.30";
        far.hostName = "Far";
        startPanel(far);
        PanelConfig near;
        near.address = panelAddress(1);
        near.hostName = "Near";
        startPanel(near);
    }
    void TearDown() override {
        // The panels stop before the address they are bound to is removed. Deleting orv2 also
        // removes its veth peer orv3.
        PanelTest::TearDown();
        runCommand({"ip", "addr", "del", "10.88.0.30/32", "dev", "lo"});
        runCommand({"ip", "link", "del", "orv2"});
    }
};

// Networks are appended behind the kept entry, orv0 before orv2, and lo is not listed.
TEST_F(TwoNetworkScanTest, ListsEachNetworkInTheSearchsOrder) {
    std::list<LocalNetwork> networks = {{"kept", "", ""}};
    EXPECT_EQ(LocalNetworks(networks), 1);
    std::vector<std::vector<std::string>> got;
    for (const LocalNetwork& network : networks)
        got.push_back({network.Name, network.Address, network.Network});
    const std::vector<std::vector<std::string>> expected = {
        {"kept", "", ""},
        {"orv0", "10.77.0.25", "10.77.0.0/24"},
        {"orv2", "10.88.0.25", "10.88.0.0/24"},
    };
    EXPECT_EQ(got, expected);
}

TEST_F(TwoNetworkScanTest, SearchesTheNetworkAskedFor) {
    const std::vector<std::pair<std::string, Records>> cases = {
        {"10.88.0.0/24", {{"10.88.0.30", "Far"}}},
        {"10.88.0.7", {{"10.88.0.30", "Far"}}},
        {"10.77.0.0/24", {{panelAddress(1), "Near"}}},
    };
    for (const auto& [text, expected] : cases) {
        std::string network = text;
        std::list<ScanHmi> found;
        EXPECT_EQ(SacnEthDeviceOn(&network, found), 1) << text;
        EXPECT_EQ(recordsOf(found), expected) << text;
    }
}

// Without a network named, only the first network, orv0's, is searched, so Far is absent.
TEST_F(TwoNetworkScanTest, DefaultSearchKeepsTheFirstNetwork) {
    std::list<ScanHmi> found;
    EXPECT_EQ(SacnEthDevice(found), 1);
    EXPECT_EQ(recordsOf(found), (Records{{panelAddress(1), "Near"}}));
}

TEST_F(TwoNetworkScanTest, TextThatIsNoNetworkSearchesNothing) {
    // Texts rejected here: empty, an interface name, three octets, a prefix other than /24, an
    // octet above 255, trailing space and an empty prefix. Each returns 0 and leaves the list
    // alone, and so does a null pointer.
    for (const std::string text :
         {"", "eth1", "10.88.0", "10.88.0.0/16", "10.88.0.256", "10.88.0.0/24 ", "10.88.0.0/"}) {
        std::string network = text;
        std::list<ScanHmi> found = {{"kept", ""}};
        EXPECT_EQ(SacnEthDeviceOn(&network, found), 0) << text;
        EXPECT_EQ(found.size(), 1u) << text;
    }
    std::list<ScanHmi> found;
    EXPECT_EQ(SacnEthDeviceOn(nullptr, found), 0);
}

// Panels 0, 150, 400 and 800 ms away, each behind a delay line of its own.
class DelayedPanelScanTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        // The helper programs are looked for beside the test binary, whose path /proc/self/exe
        // gives.
        const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        for (std::size_t i = 0; i < kRoundTrips.size(); ++i) {
            // Addresses .60 to .63 carry round trips of 0, 150, 400 and 800 ms.
            const std::string address = "10.77.0." + std::to_string(60 + i);
            startDelayed(bin, kRoundTrips[i], address, "Slow" + std::to_string(kRoundTrips[i]));
        }
    }
    void TearDown() override {
        // The delay lines are killed and reaped before the base class tears down its own panels.
        for (pid_t line : m_lines) {
            ::kill(line, SIGTERM);
            ::waitpid(line, nullptr, 0);
        }
        PanelTest::TearDown();
    }

    static constexpr std::array<int, 4> kRoundTrips = {0, 150, 400, 800};

private:
    // Starts delay-line with a panel-sim behind it and waits until the panel listens.
    void startDelayed(const std::filesystem::path& bin, int roundTrip, const std::string& address,
                      const std::string& name) {
        // The argument list reads: delay-line, round trip, address, --, then panel-sim with the
        // same address and its host name.
        std::vector<std::string> words = {(bin / "delay-line").string(),
                                          std::to_string(roundTrip),
                                          address,
                                          "--",
                                          (bin / "panel-sim").string(),
                                          address,
                                          "--host",
                                          name};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        int output[2];
        ASSERT_EQ(::pipe(output), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output goes into the pipe so the parent can wait for its
        // "listening" line.
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        pid_t line = 0;
        const int spawned = ::posix_spawn(&line, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        ASSERT_EQ(spawned, 0) << "cannot start " << words[0];
        m_lines.push_back(line);
        std::string said;
        char buffer[256];
        ssize_t n;
        // Stops as soon as "listening" has arrived or the pipe reaches end-of-file.
        while (said.find("listening") == std::string::npos && (n = ::read(output[0], buffer, sizeof buffer)) > 0)
            said.append(buffer, static_cast<std::size_t>(n));
        ::close(output[0]);
        ASSERT_NE(said.find("listening"), std::string::npos) << "no panel behind the delay line of " << address;
    }

    std::vector<pid_t> m_lines;
};

// Even the panel 800 ms away must be found, and the results stay in address order.
TEST_F(DelayedPanelScanTest, FindsPanelsUpTo800MillisecondsAway) {
    std::list<ScanHmi> found;
    EXPECT_EQ(SacnEthDevice(found), 1);
    Records expected;
    for (std::size_t i = 0; i < kRoundTrips.size(); ++i)
        expected.emplace_back("10.77.0." + std::to_string(60 + i), "Slow" + std::to_string(kRoundTrips[i]));
    EXPECT_EQ(recordsOf(found), expected);
}

} // namespace
