// CancelPanelOperations ends the operations in flight, and only those.

#include "PanelTestSupport.h"

#include <OrvMonitorDLL.h>

#include <functional>
#include <future>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct CancelCase {
    const char* name;
    bool silentHost; // the connect itself waits, instead of the reply
    std::function<int(std::string address)> run;
};

// The identity link must also leave its outputs as they were.
int linkKeepingOutputs(std::string address) {
    std::string out[4] = {"-", "-", "-", "-"};
    int result = LinkEther(&address, out[0], out[1], out[2], out[3]);
    for (const std::string& o : out)
        if (o != "-")
            return -1;
    return result;
}

class CancelTest : public PanelTest, public ::testing::WithParamInterface<CancelCase> {
protected:
    PanelConfig silentPanel() {
        PanelConfig config;
        config.address = panelAddress(0);
        config.fault = PanelFault::Silent;
        config.pictures = {{"a.png", "a"}};
        return config;
    }
};

TEST_P(CancelTest, EndsTheOperationInFlight) {
    const CancelCase& c = GetParam();
    startPanel(silentPanel());
    const std::string address = c.silentHost ? kSilentHost : panelAddress(0);
    std::future<int> result = std::async(std::launch::async, c.run, address);
    ASSERT_EQ(result.wait_for(300ms), std::future_status::timeout) << "the operation did not wait";
    CancelPanelOperations();
    ASSERT_EQ(result.wait_for(500ms), std::future_status::ready) << "still running after the cancel";
    EXPECT_EQ(result.get(), 0);
    EXPECT_TRUE(fs::is_empty(temporary())) << "a cancelled download leaves nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, CancelTest,
    ::testing::Values(CancelCase{"status_probe", false, [](std::string a) { return LinkEtherTest(&a); }},
                      CancelCase{"connection_test", true, [](std::string a) { return LinkEtherTest2(&a); }},
                      CancelCase{"identity_link", false, linkKeepingOutputs},
                      CancelCase{"picture_download", false,
                                 [](std::string a) {
                                     std::string folder = "md5cancel";
                                     return SavePicToFolder(&a, &folder);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CancelTest, OperationsStartedAfterwardsAreNotAffected) {
    startPanel(silentPanel());
    PanelConfig answering;
    answering.address = panelAddress(1);
    answering.identity = "MC md5 Model V1";
    answering.pictures = {{"a.png", "a"}};
    startPanel(answering);
    std::string silent = panelAddress(0);
    std::future<int> before = std::async(std::launch::async, [silent]() mutable { return LinkEtherTest(&silent); });
    ASSERT_EQ(before.wait_for(200ms), std::future_status::timeout);
    CancelPanelOperations();
    CancelPanelOperations();
    EXPECT_EQ(before.get(), 0);

    std::string address = answering.address, folder = "md5after";
    std::string out[4];
    EXPECT_EQ(LinkEtherTest(&address), 1);
    EXPECT_EQ(LinkEtherTest2(&address), 1);
    EXPECT_EQ(LinkEther(&address, out[0], out[1], out[2], out[3]), 1);
    EXPECT_EQ(out[0], "MC");
    EXPECT_EQ(SavePicToFolder(&address, &folder), 1);
    EXPECT_TRUE(fs::exists(temporary() / "md5after" / "img" / "a.png"));
}

} // namespace
