// The library's panel operations under Wine, through its import library, against simulated panels that
// tools/test-windows.sh starts inside its private network namespace:
//   10.77.0.30 a panel "MC01 md5abc Model Ver" with pictures   10.77.0.31 refuses
//   10.77.0.32 silent after connecting                          10.77.0.33 trickles a byte a second
//   10.77.0.34 never reads                                      10.77.0.35 closes at once
//   10.77.0.36 a panel "机器 码cc3b 版本 型号"
// and nothing answers at 10.77.0.26. Each bound is the library's own plus room for a loaded machine.

#include <OrvMonitorDLL.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSlack = 2.0;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

enum class Operation { StatusProbe, ConnectionTest, IdentityLink, PictureDownload };

struct BoundCase {
    const char* name;
    const char* address;
    Operation operation;
    int result;
    double boundSeconds;
};

int run(Operation operation, std::string address, std::string& folder) {
    switch (operation) {
    case Operation::StatusProbe:
        return LinkEtherTest(&address);
    case Operation::ConnectionTest:
        return LinkEtherTest2(&address);
    case Operation::IdentityLink: {
        std::string out[4] = {"-", "-", "-", "-"};
        const int result = LinkEther(&address, out[0], out[1], out[2], out[3]);
        // Outputs change only with a whole answer.
        if (result == 0) {
            EXPECT_EQ(out[0] + out[1] + out[2] + out[3], "----");
        }
        return result;
    }
    case Operation::PictureDownload:
        return SavePicToFolder(&address, &folder);
    }
    return -1;
}

class NetworkBoundTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(NetworkBoundTest, EndsWithItsResultWithinItsBound) {
    const BoundCase& c = GetParam();
    std::string folder = std::string("bound-") + c.name;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(run(c.operation, c.address, folder), c.result);
    EXPECT_LT(secondsSince(start), c.boundSeconds + kSlack);
    if (c.operation == Operation::PictureDownload && c.result == 0) {
        const std::string path = PictureFolderPath(&folder);
        EXPECT_TRUE(path.empty() || ::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            << "a broken download leaves nothing behind";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Panels, NetworkBoundTest,
    ::testing::Values(BoundCase{"probe_answering", "10.77.0.30", Operation::StatusProbe, 1, 4},
                      BoundCase{"probe_refused", "10.77.0.31", Operation::StatusProbe, 0, 1},
                      BoundCase{"probe_no_host", "10.77.0.26", Operation::StatusProbe, 0, 1},
                      BoundCase{"probe_silent", "10.77.0.32", Operation::StatusProbe, 2, 4},
                      BoundCase{"probe_trickled", "10.77.0.33", Operation::StatusProbe, 2, 4},
                      BoundCase{"probe_closes", "10.77.0.35", Operation::StatusProbe, 2, 4},
                      BoundCase{"probe_not_an_address", "panel.example", Operation::StatusProbe, 0, 1},
                      BoundCase{"connect_refused", "10.77.0.31", Operation::ConnectionTest, 0, 1},
                      BoundCase{"connect_no_host", "10.77.0.26", Operation::ConnectionTest, 0, 1},
                      BoundCase{"identity_silent", "10.77.0.32", Operation::IdentityLink, 0, 4},
                      BoundCase{"identity_trickled", "10.77.0.33", Operation::IdentityLink, 0, 4},
                      BoundCase{"identity_closes", "10.77.0.35", Operation::IdentityLink, 1, 4},
                      BoundCase{"pictures_refused", "10.77.0.31", Operation::PictureDownload, 0, 1},
                      BoundCase{"pictures_trickled", "10.77.0.33", Operation::PictureDownload, 0, 4},
                      // Streams tiny pictures it was never asked for: the 10000-file bound ends it at the
                      // latest, and making files is slow under Wine.
                      BoundCase{"pictures_never_read", "10.77.0.34", Operation::PictureDownload, 0, 30}),
    [](const auto& info) { return std::string(info.param.name); });

// The cancel reaches a call that waits on a socket: the wake-up is a socket pair on Windows.
TEST(NetworkCancelTest, CancelEndsAProbeInFlightAtOnce) {
    std::future<int> probe = std::async(std::launch::async, [] {
        std::string silent = "10.77.0.32";
        return LinkEtherTest(&silent);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Clock::time_point start = Clock::now();
    CancelPanelOperations();
    ASSERT_EQ(probe.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(probe.get(), 0);
    EXPECT_LT(secondsSince(start), 1.0);
    std::string panel = "10.77.0.30";
    EXPECT_EQ(LinkEtherTest(&panel), 1) << "a later call is not affected";
}

// The identity's words reach the caller in the ANSI code page: whole under 936, as the code page's default
// character under 1252.
TEST(NetworkTextTest, IdentityWordsArriveInTheCodePage) {
    std::string address = "10.77.0.36";
    std::string out[4];
    ASSERT_EQ(LinkEther(&address, out[0], out[1], out[2], out[3]), 1);
    const std::u16string expected[4] = {u"机器", u"码cc3b", u"型号", u"版本"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i], WideToNarrow(expected[i]));
        if (::GetACP() == 936) {
            EXPECT_EQ(NarrowToWide(out[i]), expected[i]);
        }
    }
    if (::GetACP() == 1252) {
        EXPECT_EQ(out[0], "??");
        EXPECT_EQ(out[1], "?cc3b");
    }
}

TEST(NetworkSearchTest, SearchFindsTheAnsweringPanelsWithTheirNames) {
    std::list<ScanHmi> found;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(SacnEthDevice(found), 1);
    EXPECT_LT(secondsSince(start), 2.0 + kSlack);
    bool named = false;
    for (const ScanHmi& host : found)
        named = named || (host.IPAddr == "10.77.0.30" && host.HostName == "panel30");
    EXPECT_TRUE(named);
    std::list<LocalNetwork> networks;
    ASSERT_EQ(LocalNetworks(networks), 1);
    EXPECT_EQ(networks.front().Network, "10.77.0.0/24");
}

} // namespace
