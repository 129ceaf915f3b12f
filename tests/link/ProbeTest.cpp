// Status probe and connection test results.

#include "PanelTestSupport.h"

#include <OrvMonitorDLL.h>

namespace {

struct ProbeCase {
    const char* name;
    PanelFault fault;
    std::uint32_t status;
    int probe;      // LinkEtherTest
    int connection; // LinkEtherTest2
};

class ProbeTest : public PanelTest, public ::testing::WithParamInterface<ProbeCase> {};

// In these cases the status probe gives 1 only for a non-zero status. It gives 2 when the
// connection opens but no usable status comes back, and 0 when the connection is refused. The
// connection test gives 1 whenever the panel accepts.
TEST_P(ProbeTest, ClassifiesThePanel) {
    const ProbeCase& c = GetParam();
    PanelConfig config;
    config.address = panelAddress(0);
    config.fault = c.fault;
    config.status = c.status;
    startPanel(config);
    std::string address = config.address;
    EXPECT_EQ(LinkEtherTest(&address), c.probe);
    EXPECT_EQ(LinkEtherTest2(&address), c.connection);
}

// The case name becomes the test name's suffix.
INSTANTIATE_TEST_SUITE_P(Panels, ProbeTest,
                         ::testing::Values(ProbeCase{"status_one", PanelFault::None, 1, 1, 1},
                                           ProbeCase{"status_large", PanelFault::None, 0xDEADBEEF, 1, 1},
                                           ProbeCase{"status_zero", PanelFault::None, 0, 2, 1},
                                           ProbeCase{"closes_at_once", PanelFault::CloseAtOnce, 1, 2, 1},
                                           ProbeCase{"short_header", PanelFault::ShortHeader, 1, 2, 1},
                                           ProbeCase{"silent_until_timeout", PanelFault::Silent, 1, 2, 1},
                                           ProbeCase{"refuses", PanelFault::Refuse, 1, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no panel behind the address the result is 0, whether the address is empty, broadcast,
// unreachable or malformed. The same holds for a null pointer.
TEST(ProbeAddressTest, NoPanelGivesZero) {
    for (std::string address : {std::string("10.77.0.49"), kSilentHost, std::string("not-an-address"), std::string(""),
                                std::string("255.255.255.255")}) {
        EXPECT_EQ(LinkEtherTest(&address), 0) << address;
        EXPECT_EQ(LinkEtherTest2(&address), 0) << address;
    }
    EXPECT_EQ(LinkEtherTest(nullptr), 0);
}

} // namespace
