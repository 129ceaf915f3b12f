// Every panel operation ends within its bound, however the panel trickles,
// stalls or refuses to read: connection wait 1 s, then 3 s for the exchange
// (for pictures: 3 s for each header, and content at 64 KiB/s or more).

#include "PanelTestSupport.h"

#include <OrvMonitorDLL.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

enum class Operation { StatusProbe, IdentityLink, PictureDownload };

struct BoundCase {
    const char* name;
    Operation operation;
    PanelFault fault;
    int replyDelayMs;
    int result;
};

void PrintTo(const BoundCase& c, std::ostream* out) {
    *out << c.name;
}

class BoundTest : public PanelTest, public ::testing::WithParamInterface<BoundCase> {
protected:
    static int run(Operation operation, std::string address) {
        std::string out[4] = {"-", "-", "-", "-"}, folder = "md5bound";
        switch (operation) {
        case Operation::StatusProbe:
            return LinkEtherTest(&address);
        case Operation::IdentityLink: {
            const int result = LinkEther(&address, out[0], out[1], out[2], out[3]);
            return out[0] == "-" ? result : -1;
        }
        case Operation::PictureDownload:
            return SavePicToFolder(&address, &folder);
        }
        return -1;
    }
};

// 1 s connection wait + 3 s exchange, and room for a slow machine.
constexpr auto kLimit = 6s;

TEST_P(BoundTest, EndsWithinItsBound) {
    const BoundCase& c = GetParam();
    PanelConfig config;
    config.address = panelAddress(0);
    config.identity = "MC md5 Model V1";
    config.pictures = {{"big.bin", std::string(1 << 20, 'p')}, {"small.bin", "s"}};
    config.fault = c.fault;
    config.replyDelayMs = c.replyDelayMs;
    config.trickleBytes = 16 * 1024;
    startPanel(config);
    const std::optional<int> result = runWithin(kLimit, [&] { return run(c.operation, config.address); });
    ASSERT_TRUE(result.has_value()) << "still running after " << kLimit.count() << " s";
    EXPECT_EQ(*result, c.result);
    if (c.operation == Operation::PictureDownload) {
        EXPECT_TRUE(fs::is_empty(temporary())) << "a broken transfer leaves nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Panels, BoundTest,
    ::testing::Values(
        // One byte every second: each byte alone is within any per-byte time-out.
        BoundCase{"probe_trickled", Operation::StatusProbe, PanelFault::Trickle, 1000, 2},
        BoundCase{"probe_silent", Operation::StatusProbe, PanelFault::Silent, 0, 2},
        BoundCase{"identity_trickled", Operation::IdentityLink, PanelFault::Trickle, 1000, 0},
        BoundCase{"identity_silent", Operation::IdentityLink, PanelFault::Silent, 0, 0},
        BoundCase{"pictures_trickled", Operation::PictureDownload, PanelFault::Trickle, 1000, 0},
        BoundCase{"pictures_silent", Operation::PictureDownload, PanelFault::Silent, 0, 0},
        // 16 KiB every 500 ms is 32 KiB/s, half the least rate.
        BoundCase{"pictures_content_too_slow", Operation::PictureDownload, PanelFault::SlowContent, 500, 0},
        BoundCase{"pictures_never_read", Operation::PictureDownload, PanelFault::NeverReads, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A large transfer that keeps above the least rate is not cut, however long it takes.
TEST_F(BoundTest, SlowButHonestTransferFinishes) {
    PanelConfig config;
    config.address = panelAddress(1);
    const std::string content(1536 * 1024, 'h');
    config.pictures = {{"large.bin", content}};
    config.fault = PanelFault::SlowContent;
    config.trickleBytes = 128 * 1024;
    config.replyDelayMs = 250; // 512 KiB/s: three seconds for the file
    startPanel(config);
    std::string address = config.address, folder = "md5honest";
    EXPECT_EQ(SavePicToFolder(&address, &folder), 1);
    EXPECT_EQ(fs::file_size(temporary() / "md5honest" / "img" / "large.bin"), content.size());
}

} // namespace
