// CancelPanelOperations ends the operations in flight, and only those.

#include "PanelTestSupport.h"

#include <OrvMonitorDLL.h>

#include <fstream>
#include <functional>
#include <future>
#include <list>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Each case runs one operation against a panel that never answers, takes the address by value and
// returns the operation's result, which the test expects to be 0 after the cancel.
struct CancelCase {
    const char* name;
    bool silentHost; // the connect itself waits, instead of the reply
    std::function<int(std::string address)> run;
};

// Lets the test framework print a case by its name, which also names each instantiated test.
void PrintTo(const CancelCase& c, std::ostream* out) {
    *out << c.name;
}

// The identity link must also leave its outputs as they were.
int linkKeepingOutputs(std::string address) {
    // The outputs start as "-" so that any write by LinkEther shows; a changed output turns the
    // result into -1, which can never match the expected 0.
    std::string out[4] = {"-", "-", "-", "-"};
    int result = LinkEther(&address, out[0], out[1], out[2], out[3]);
    for (const std::string& o : out)
        if (o != "-")
            return -1;
    return result;
}

PanelConfig panelWith(int n, PanelFault fault) {
    PanelConfig config;
    config.address = panelAddress(n);
    config.fault = fault;
    return config;
}

class CancelTest : public PanelTest, public ::testing::WithParamInterface<CancelCase> {
protected:
    // One picture is configured so that the same silent panel serves every case, the download
    // included.
    PanelConfig silentPanel() {
        PanelConfig config = panelWith(0, PanelFault::Silent);
        config.pictures = {{"a.png", "a"}};
        return config;
    }
};

// The operation runs on its own thread; it must still be waiting after 300 ms, so the cancel meets
// an operation in flight and not a finished one, and it must then end within 500 ms with 0 and
// leave temporary() empty.
TEST_P(CancelTest, EndsTheOperationInFlight) {
    const CancelCase& c = GetParam();
    startPanel(silentPanel());
    // Only the connection test uses kSilentHost, where the connect itself waits; the other cases
    // connect to the silent panel and wait for its reply.
    const std::string address = c.silentHost ? kSilentHost : panelAddress(0);
    std::future<int> result = std::async(std::launch::async, c.run, address);
    // If the operation ended before the cancel, the rest would prove nothing, so the test stops
    // here.
    ASSERT_EQ(result.wait_for(300ms), std::future_status::timeout) << "the operation did not wait";
    CancelPanelOperations();
    ASSERT_EQ(result.wait_for(500ms), std::future_status::ready) << "still running after the cancel";
    EXPECT_EQ(result.get(), 0);
    EXPECT_TRUE(fs::is_empty(temporary())) << "a cancelled download leaves nothing";
}

// The lambdas take their own copy of the address because the library calls want a pointer to a
// modifiable string.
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

// Operations over many addresses: one panel that never answers and one that
// trickles hold them for seconds unless the cancel ends them.
struct ManyCase {
    const char* name;
    std::function<int()> run; // -1 when the outputs are not as a cancelled call leaves them
};

void PrintTo(const ManyCase& c, std::ostream* out) {
    *out << c.name;
}

// A cancelled search appends nothing to the caller's list.
int searchKeepingList(const std::function<int(std::list<ScanHmi>&)>& search) {
    // The list starts with one record whose IPAddr is "kept"; anything appended or removed by the
    // cancelled search gives -1.
    std::list<ScanHmi> found = {{"kept", "record"}};
    const int result = search(found);
    return found.size() == 1 && found.front().IPAddr == "kept" ? result : -1;
}

// A cancelled probe of many panels still reports every address, the unfinished ones as cancelled.
int probeEachReportingCancelled() {
    // The silent panel, the trickling panel and kSilentHost.
    const std::list<std::string> addresses = {panelAddress(0), panelAddress(1), kSilentHost};
    std::list<PanelProbe> probes;
    const int result = LinkEtherTestEach(addresses, probes);
    if (probes.size() != addresses.size())
        return -1;
    // Every probe must have Status 0, and each one except kSilentHost must report the failure
    // "cancelled".
    for (const PanelProbe& probe : probes)
        if (probe.Status != 0 || (probe.IPAddr != kSilentHost && probe.Failure != "cancelled"))
            return -1;
    return result;
}

class CancelManyTest : public PanelTest, public ::testing::WithParamInterface<ManyCase> {};

// The trickling panel sends one byte every 300 ms, so its 40-character host name alone would take
// about 12 s; only the cancel can end the operation within the 500 ms allowed.
TEST_P(CancelManyTest, EndsTheOperationInFlight) {
    startPanel(panelWith(0, PanelFault::Silent));
    PanelConfig trickling = panelWith(1, PanelFault::Trickle);
    trickling.hostName = std::string(40, 't');
    trickling.replyDelayMs = 300;
    startPanel(trickling);
    std::future<int> result = std::async(std::launch::async, GetParam().run);
    ASSERT_EQ(result.wait_for(300ms), std::future_status::timeout) << "the operation did not wait";
    CancelPanelOperations();
    ASSERT_EQ(result.wait_for(500ms), std::future_status::ready) << "still running after the cancel";
    EXPECT_EQ(result.get(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, CancelManyTest,
    ::testing::Values(ManyCase{"search",
                               [] { return searchKeepingList([](auto& found) { return SacnEthDevice(found); }); }},
                      ManyCase{"search_on_network",
                               [] {
                                   return searchKeepingList([](auto& found) {
                                       std::string network = "10.77.0.0/24";
                                       return SacnEthDeviceOn(&network, found);
                                   });
                               }},
                      ManyCase{"probe_each", probeEachReportingCancelled}),
    [](const auto& info) { return std::string(info.param.name); });

// A large picture takes a while to decode once it has arrived: the cancel
// ends the decoding too.
TEST_F(CancelTest, EndsTheDecodingOfALargePicture) {
    // 48 << 20 is 50331648 bytes, enough for decoding to take a while.
    const fs::path source = temporary() / "source";
    fs::create_directory(source);
    std::ofstream(source / "large.svg", std::ios::binary) << std::string(48 << 20, 's');
    PanelConfig config;
    config.address = panelAddress(0);
    config.picturesFolder = source.string();
    startPanel(config);
    // The source folder is removed so that, at the end, temporary() is empty only if the download
    // left nothing.
    fs::remove_all(source);
    std::string address = config.address, folder = "md5large";
    std::future<int> result = std::async(std::launch::async, [&] { return SavePicToFolder(&address, &folder); });
    // The decoded scratch file appears in the staging folder once decoding runs.
    auto decoding = [this] {
        // The error_code overloads keep the scan from throwing when staging entries appear or
        // vanish while it runs.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(temporary(), error))
            if (fs::exists(entry.path() / "decoded", error))
                return true;
        return false;
    };
    // Polls every millisecond until a staging folder holds "decoded", and also stops if the
    // download ends first, so the loop cannot spin for ever.
    while (!decoding() && result.wait_for(1ms) == std::future_status::timeout) {
    }
    CancelPanelOperations();
    ASSERT_EQ(result.wait_for(500ms), std::future_status::ready) << "still decoding after the cancel";
    EXPECT_EQ(result.get(), 0);
    EXPECT_TRUE(fs::is_empty(temporary()));
}

TEST_F(CancelTest, OperationsStartedAfterwardsAreNotAffected) {
    startPanel(silentPanel());
    PanelConfig answering;
    answering.address = panelAddress(1);
    answering.identity = "MC md5 Model V1";
    answering.pictures = {{"a.png", "a"}};
    startPanel(answering);
    std::string silent = panelAddress(0);
    // The lambda is mutable because LinkEtherTest takes a pointer to a modifiable string, here the
    // captured copy.
    std::future<int> before = std::async(std::launch::async, [silent]() mutable { return LinkEtherTest(&silent); });
    ASSERT_EQ(before.wait_for(200ms), std::future_status::timeout);
    CancelPanelOperations();
    // A second cancel, with nothing left in flight, must not affect later operations either.
    CancelPanelOperations();
    EXPECT_EQ(before.get(), 0);

    std::string address = answering.address, folder = "md5after";
    std::string out[4];
    // Each operation started after the cancels must succeed against the answering panel.
    EXPECT_EQ(LinkEtherTest(&address), 1);
    EXPECT_EQ(LinkEtherTest2(&address), 1);
    EXPECT_EQ(LinkEther(&address, out[0], out[1], out[2], out[3]), 1);
    // "MC" is the first word of the identity text "MC md5 Model V1".
    EXPECT_EQ(out[0], "MC");
    EXPECT_EQ(SavePicToFolder(&address, &folder), 1);
    EXPECT_TRUE(fs::exists(temporary() / "md5after" / "img" / "a.png"));
    std::list<PanelProbe> probes;
    EXPECT_EQ(LinkEtherTestEach({address}, probes), 1);
}

} // namespace
