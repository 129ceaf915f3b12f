// The network search over the namespace's 10.77.0.0/24.

#include "PanelTestSupport.h"

#include <OrvMonitorDLL.h>

namespace {

class ScanTest : public PanelTest {};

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
    EXPECT_EQ(SacnEthDevice(found), 1);
    std::vector<std::pair<std::string, std::string>> got;
    for (const ScanHmi& record : found)
        got.emplace_back(record.IPAddr, record.HostName);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"earlier", "record"},
        {panelAddress(2), ""},
        {panelAddress(5), ""},
        {panelAddress(9), "PanelNine"},
        {panelAddress(12), std::string(128, 'n')},
    };
    EXPECT_EQ(got, expected);
}

TEST_F(ScanTest, SilentHostsAreAllRecorded) {
    // One after the other, each of these would cost its whole second.
    std::vector<std::pair<std::string, std::string>> expected;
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
    std::vector<std::pair<std::string, std::string>> got;
    for (const ScanHmi& record : found)
        got.emplace_back(record.IPAddr, record.HostName);
    EXPECT_EQ(got, expected);
}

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

} // namespace
