// The requests as they appear on the wire, against hand-written bytes.

#include "PanelTestSupport.h"

#include <OrvMonitorDLL.h>

namespace {

class WireTest : public PanelTest {};

// Four requests arrive in call order: one from the status probe, one from LinkEther and two from
// SavePicToFolder.
TEST_F(WireTest, EachCommandSendsItsRequest) {
    PanelConfig config;
    config.address = panelAddress(0);
    config.identity = "MC md5 w2 w3";
    config.pictures = {{"a.png", "x"}};
    SimulatedPanel& panel = startPanel(config);
    std::string address = config.address, out1, out2, out3, out4, folder = "wire";

    LinkEtherTest(&address);
    LinkEther(&address, out1, out2, out3, out4);
    SavePicToFolder(&address, &folder);

    // The panel logs each request as received, in arrival order.
    std::vector<LoggedRequest> log = panel.requests();
    ASSERT_EQ(log.size(), 4u);
    // The host is 10.77.0.25: the status request carries its last digit.
    EXPECT_EQ(log[0].raw, expectedRequest(18, 5));
    EXPECT_EQ(log[1].raw, expectedRequest(16, 0));
    EXPECT_EQ(log[2].raw, expectedRequest(15, 1));
    EXPECT_EQ(log[3].raw, expectedRequest(15, 2));
}

TEST_F(WireTest, ConnectionTestSendsNothing) {
    PanelConfig config;
    config.address = panelAddress(1);
    SimulatedPanel& panel = startPanel(config);
    std::string address = config.address;
    EXPECT_EQ(LinkEtherTest2(&address), 1);
    // Polls for up to 100 × 10 ms = 1 s, because the panel may record the connection after
    // LinkEtherTest2 has already returned.
    for (int i = 0; i < 100 && panel.connections() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(panel.connections(), 1);
    EXPECT_TRUE(panel.requests().empty());
}

TEST_F(WireTest, SearchAsksForTheHostNameInTwelveBytes) {
    PanelConfig config;
    config.address = panelAddress(2);
    config.hostName = "name";
    SimulatedPanel& panel = startPanel(config);
    std::list<ScanHmi> found;
    SacnEthDevice(found);
    std::vector<LoggedRequest> log = panel.requests();
    ASSERT_EQ(log.size(), 1u);
    // Eleven ASCII letters and a carriage return, 0x0D, make the twelve bytes.
    const std::vector<std::uint8_t> expected = {'G', 'e', 't', 'H', 'o', 's', 't', 'N', 'a', 'm', 'e', 0x0D};
    EXPECT_EQ(log[0].raw, expected);
}

} // namespace
