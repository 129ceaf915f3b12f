// The identity link and how the panel's text is split.

#include "PanelTestSupport.h"

#include <OrvMonitorDLL.h>

#include <clocale>

namespace {

// text is what the panel sends, assigned says whether the four outputs are set at all, and out1 to
// out4 are the expected outputs.
struct IdentityCase {
    const char* name;
    std::string text;
    bool assigned;
    std::string out1, out2, out3, out4;
};

class IdentityTest : public PanelTest, public ::testing::WithParamInterface<IdentityCase> {
protected:
    // Links once; the outputs start as "-" so untouched ones show.
    int link(const PanelConfig& config, std::string (&out)[4]) {
        for (std::string& o : out)
            o = "-";
        std::string address = config.address;
        return LinkEther(&address, out[0], out[1], out[2], out[3]);
    }
};

const std::string k81(81, 'x');

TEST_P(IdentityTest, SplitsTheText) {
    const IdentityCase& c = GetParam();
    PanelConfig config;
    config.address = panelAddress(0);
    config.identity = c.text;
    startPanel(config);
    std::string out[4];
    // The link returns 1 whenever the panel answered, whether or not the text had a usable form.
    EXPECT_EQ(link(config, out), 1);
    if (c.assigned) {
        EXPECT_EQ(out[0], c.out1);
        EXPECT_EQ(out[1], c.out2);
        EXPECT_EQ(out[2], c.out3);
        EXPECT_EQ(out[3], c.out4);
    } else {
        for (const std::string& o : out)
            EXPECT_EQ(o, "-");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, IdentityTest,
    ::testing::Values(IdentityCase{"four_words", "MC01 5f4dcc3b Model V2", true, "MC01", "5f4dcc3b", "V2", "Model"},
                      IdentityCase{"three_words", "a b c", false, "", "", "", ""},
                      IdentityCase{"five_words", "a b c d e", false, "", "", "", ""},
                      IdentityCase{"double_space", "a  b c", true, "a", "", "c", "b"},
                      IdentityCase{"trailing_space", "a b c ", true, "a", "b", "", "c"},
                      IdentityCase{"tab_is_no_delimiter", "a\tb c d", false, "", "", "", ""},
                      IdentityCase{"empty_text", "", false, "", "", "", ""},
                      IdentityCase{"chinese_words", "机器 码 型号 版本", true, "机器", "码", "版本", "型号"},
                      // Only 80 characters are read: the fourth word is cut.
                      IdentityCase{"longer_than_80", "a b c " + k81, true, "a", "b", std::string(74, 'x'), "c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IdentityTest, FaultyPanelsLinkWithoutOutputs) {
    // Each fault gets its own panel on panelAddress(1), which is stopped before the next iteration
    // reuses the address; only the result 1 is checked.
    for (PanelFault fault :
         {PanelFault::CloseAtOnce, PanelFault::ShortHeader, PanelFault::ShortBody, PanelFault::Silent}) {
        PanelConfig config;
        config.address = panelAddress(1);
        config.identity = "a b c d";
        config.fault = fault;
        SimulatedPanel panel(config);
        ASSERT_TRUE(panel.start());
        std::string out[4];
        EXPECT_EQ(link(config, out), 1) << static_cast<int>(fault);
        panel.stop();
    }
}

TEST_F(IdentityTest, BodyLengthBeyondTheBufferReadsWhatFits) {
    PanelConfig config;
    config.address = panelAddress(2);
    config.identity = "a b c d";
    // The header announces a body larger than the buffer, yet the four words that fit are still
    // read.
    config.fault = PanelFault::HugeBodyLength;
    startPanel(config);
    std::string out[4];
    EXPECT_EQ(link(config, out), 1);
    EXPECT_EQ(out[0], "a");
    EXPECT_EQ(out[3], "c");
}

TEST_F(IdentityTest, ChineseWordsInTheCLocale) {
    std::setlocale(LC_ALL, "C");
    PanelConfig config;
    config.address = panelAddress(4);
    config.identity = "机器 码 型号 版本";
    startPanel(config);
    std::string out[4];
    const int result = link(config, out);
    // The locale is restored before any check, so later tests run in C.UTF-8 again.
    std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out[0], "机器");
    EXPECT_EQ(out[3], "型号");
}

TEST_F(IdentityTest, NoConnectionLeavesOutputs) {
    PanelConfig config;
    // No panel listens at this address: the result is 0 and the outputs keep their "-".
    config.address = panelAddress(3);
    std::string out[4];
    EXPECT_EQ(link(config, out), 0);
    EXPECT_EQ(out[0], "-");
}

} // namespace
