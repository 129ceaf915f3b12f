// The status probe of many panels at once, against panels of every kind.

#include "PanelTestSupport.h"

#include <OrvMonitorDLL.h>

#include <chrono>

namespace {

class ProbeEachTest : public PanelTest {};

struct ProbeCase {
    const char* name;
    PanelFault fault;
    std::uint32_t status;
    int expected;
    const char* failure;
};

// Each case gets its own panel on consecutive addresses, and two addresses with no panel follow,
// so eight addresses go in. The expected order is the six panels as listed, then the silent host
// and then the malformed text. The list already holds one entry, so nine probes should come back.
TEST_F(ProbeEachTest, ClassifiesEveryPanelInTheOrderGiven) {
    const ProbeCase cases[] = {
        {"answers", PanelFault::None, 7, 1, ""},
        {"zero status", PanelFault::None, 0, 2, "status 0"},
        {"silent", PanelFault::Silent, 1, 2, "no answer"},
        {"closes at once", PanelFault::CloseAtOnce, 1, 2, "no answer"},
        {"short header", PanelFault::ShortHeader, 1, 2, "no answer"},
        {"refuses", PanelFault::Refuse, 1, 0, "refused"},
    };
    std::list<std::string> addresses;
    int n = 0;
    for (const ProbeCase& probeCase : cases) {
        PanelConfig config;
        config.address = panelAddress(n++);
        config.fault = probeCase.fault;
        config.status = probeCase.status;
        startPanel(config);
        addresses.push_back(config.address);
    }
    addresses.push_back(kSilentHost);
    addresses.push_back("not-an-address");

    const auto start = std::chrono::steady_clock::now();
    // The earlier entry checks that the call appends its probes behind what the list already
    // holds.
    std::list<PanelProbe> probes = {{"earlier", 1, 0, ""}};
    // The result is 0 because not every panel answered with a usable status.
    EXPECT_EQ(LinkEtherTestEach(addresses, probes), 0);
    // A silent panel holds its exchange 3 s, a silent host its connect 1 s: together, not one after the other.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 6.0);

    // The kept entry plus one probe per address, in the order the addresses were given.
    ASSERT_EQ(probes.size(), addresses.size() + 1);
    EXPECT_EQ(probes.front().IPAddr, "earlier");
    auto probe = std::next(probes.begin());
    auto address = addresses.begin();
    for (const ProbeCase& probeCase : cases) {
        EXPECT_EQ(probe->IPAddr, *address++);
        EXPECT_EQ(probe->Status, probeCase.expected) << probeCase.name;
        EXPECT_EQ(probe->Failure, probeCase.failure) << probeCase.name;
        EXPECT_GE(probe->Seconds, 0.0) << probeCase.name;
        ++probe;
    }
    // kSilentHost never completes its connect, so its probe ends with the one-second connect
    // time-out.
    EXPECT_EQ(probe->Status, 0);
    EXPECT_EQ(probe->Failure, "timed out");
    EXPECT_NEAR(probe->Seconds, 1.0, 0.5);
    ++probe;
    // Text that parses as no address fails before any connection attempt.
    EXPECT_EQ(probe->Status, 0);
    EXPECT_EQ(probe->Failure, "not an address");
}

TEST_F(ProbeEachTest, OneWhenAllAnswer) {
    std::list<std::string> addresses;
    for (int n = 0; n < 3; ++n) {
        PanelConfig config;
        config.address = panelAddress(n);
        startPanel(config);
        addresses.push_back(config.address);
    }
    std::list<PanelProbe> probes;
    EXPECT_EQ(LinkEtherTestEach(addresses, probes), 1);
    EXPECT_EQ(probes.size(), 3u);
    std::list<PanelProbe> none;
    // An empty address list gives 0 and adds nothing.
    EXPECT_EQ(LinkEtherTestEach({}, none), 0);
    EXPECT_TRUE(none.empty());
}

} // namespace
