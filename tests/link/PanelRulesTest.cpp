// The rules every caller shares: when a panel's identity may be used, what an
// address is, and which /24 it lies in.

#include <OrvMonitorDLL.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// One row holds a name for the test, the four identity words in the order the case names use
// (machine code, MD5, model, version), and the expected result of PanelIdentityAccepted.
struct IdentityCase {
    const char* name;
    PanelIdentity identity;
    bool accepted;
};

class IdentityRuleTest : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(IdentityRuleTest, Accepts) {
    EXPECT_EQ(PanelIdentityAccepted(GetParam().identity), GetParam().accepted);
}

// The rows accept empty words and a missing MD5. They refuse any word that starts with '-', though
// a dash inside a word is fine. They refuse control characters, tab included, in any word. For the
// MD5 they refuse "." and "..", and any slash, backslash or colon, while a slash is allowed in the
// model.
INSTANTIATE_TEST_SUITE_P(
    Words, IdentityRuleTest,
    ::testing::Values(IdentityCase{"plain", {"MC01", "5f4dcc3b", "ModelA", "V1.0"}, true},
                      IdentityCase{"empty", {"", "", "", ""}, true},
                      IdentityCase{"no_md5", {"MC01", "", "ModelA", "V1.0"}, true},
                      IdentityCase{"option_machine_code", {"-x", "5f4d", "M", "V"}, false},
                      IdentityCase{"option_md5", {"MC", "-rf", "M", "V"}, false},
                      IdentityCase{"option_model", {"MC", "5f4d", "--help", "V"}, false},
                      IdentityCase{"option_version", {"MC", "5f4d", "M", "-v"}, false},
                      IdentityCase{"dash_inside", {"MC-1", "5f-4d", "Model-A", "V-1"}, true},
                      IdentityCase{"control_character", {"MC\x01", "5f4d", "M", "V"}, false},
                      IdentityCase{"tab_in_version", {"MC", "5f4d", "M", "V\t1"}, false},
                      IdentityCase{"md5_dot", {"MC", ".", "M", "V"}, false},
                      IdentityCase{"md5_dot_dot", {"MC", "..", "M", "V"}, false},
                      IdentityCase{"md5_slash", {"MC", "a/b", "M", "V"}, false},
                      IdentityCase{"md5_backslash", {"MC", "a\\b", "M", "V"}, false},
                      IdentityCase{"md5_colon", {"MC", "c:x", "M", "V"}, false},
                      IdentityCase{"slash_in_model", {"MC", "5f4d", "A/B", "V"}, true}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.name); });

// network is the expected NetworkOfAddress result; it is empty for any text that is not an
// address.
struct AddressCase {
    std::string text;
    bool address;
    const char* network;
};

class AddressRuleTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressRuleTest, ChecksAndFindsTheNetwork) {
    EXPECT_EQ(IsPanelAddress(GetParam().text), GetParam().address);
    EXPECT_EQ(NetworkOfAddress(GetParam().text), GetParam().network);
}

INSTANTIATE_TEST_SUITE_P(Texts, AddressRuleTest,
                         ::testing::Values(AddressCase{"10.77.0.30", true, "10.77.0.0/24"},
                                           AddressCase{"0.0.0.0", true, "0.0.0.0/24"},
                                           AddressCase{"255.255.255.255", true, "255.255.255.0/24"},
                                           AddressCase{"192.168.1.0", true, "192.168.1.0/24"},
                                           AddressCase{"", false, ""},
                                           AddressCase{"panel", false, ""},
                                           AddressCase{"10.1", false, ""},
                                           AddressCase{"10.77.0.256", false, ""},
                                           AddressCase{"10.77.0.30 ", false, ""},
                                           AddressCase{"0x0a.1.2.3", false, ""},
                                           AddressCase{"10.77.0.0/24", false, ""},
                                           AddressCase{std::string("10.77.0.30\0\xff\xfe", 13), false, ""}));

} // namespace
