// The interface's text conversion: UTF-8 narrow text, UTF-16 wide text, any
// locale, invalid input replaced by U+FFFD and never by '?'.

#include <OrvMonitorDLL.h>

#include <gtest/gtest.h>

#include <clocale>

using namespace std::string_literals;

namespace {

struct NarrowCase {
    const char* name;
    std::string narrow;
    std::u16string wide;
};

class NarrowToWideTest : public ::testing::TestWithParam<NarrowCase> {};

// Forcing the C locale shows that decoding is UTF-8 whatever the locale says.
TEST_P(NarrowToWideTest, DecodesUtf8InTheCLocale) {
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(NarrowToWide(GetParam().narrow), GetParam().wide);
}

// A byte that cannot start a valid sequence becomes its own U+FFFD. Hence C0 AF gives two, ED A0
// 80 gives three and F4 90 80 80 gives four. A truncated valid prefix such as E4 B8 becomes a
// single U+FFFD, and any ASCII after it survives. A character beyond the BMP becomes a surrogate
// pair.
INSTANTIATE_TEST_SUITE_P(
    Bytes, NarrowToWideTest,
    ::testing::Values(NarrowCase{"ascii", "abc", u"abc"}, NarrowCase{"chinese", "三号机", u"三号机"},
                      NarrowCase{"outside_the_bmp", "\xF0\x9F\x98\x80", u"\U0001F600"}, NarrowCase{"empty", "", u""},
                      NarrowCase{"zero_inside", std::string("a\0b", 3), u"a\0b"s},
                      NarrowCase{"latin1_byte", "caf\xE9", u"caf\uFFFD"},
                      NarrowCase{"lone_continuation", "a\x80z", u"a\uFFFDz"},
                      NarrowCase{"overlong_slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
                      NarrowCase{"encoded_surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      NarrowCase{"beyond_unicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      NarrowCase{"cut_sequence", "\xE4\xB8", u"\uFFFD"},
                      NarrowCase{"cut_then_ascii", "\xE4\xB8x", u"\uFFFDx"},
                      NarrowCase{"gb18030_bytes", "\xC8\xFD", u"\uFFFD\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WideToNarrowTest, EncodesUtf8WhateverTheLocale) {
    for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
        ASSERT_TRUE(std::setlocale(LC_ALL, locale));
        EXPECT_EQ(WideToNarrow(u"三号 a\U0001F600"), "三号 a\xF0\x9F\x98\x80") << locale;
        // Each unpaired surrogate is encoded as EF BF BD, U+FFFD in UTF-8.
        EXPECT_EQ(WideToNarrow(u"\xD800x\xDC00"), "\xEF\xBF\xBDx\xEF\xBF\xBD") << locale << ": lone surrogates";
    }
    // Leaves C.UTF-8 set for the tests that follow.
    std::setlocale(LC_ALL, "C.UTF-8");
}

TEST(WideToNarrowTest, ValidTextRoundTrips) {
    const std::u16string wide = u"Remark 车间 ä \U00010348 end";
    EXPECT_EQ(NarrowToWide(WideToNarrow(wide)), wide);
}

} // namespace
