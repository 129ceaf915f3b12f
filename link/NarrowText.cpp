/*
 * Converts by hand between UTF-8, UTF-16 and UTF-32, with UTF-32 as the form between any two;
 * toUtf8 and fromUtf8 join these to the platform's narrow text. Decoders turn each broken sequence
 * into U+FFFD and encoders turn each non-scalar value into it, so every output is well formed.
 */
#include "NarrowText.h"

namespace NarrowText {

namespace {

bool isScalarValue(char32_t c) {
    // Surrogates D800 to DFFF and values above 10FFFF are not scalar values.
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

// Length of the sequence a lead byte starts, with the range its second byte
// must fall in (which rules out overlong forms and surrogates); 0 when the
// byte cannot start one.
struct Lead {
    int length;
    unsigned char low;
    unsigned char high;
};

Lead leadOf(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF)
        return {2, 0x80, 0xBF};
    // E0 needs a second byte of A0 or more, else the value would fit in two bytes.
    if (b == 0xE0)
        return {3, 0xA0, 0xBF};
    // ED stops at 9F so surrogates never decode.
    if (b == 0xED)
        return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF)
        return {3, 0x80, 0xBF};
    // F0 needs 90 or more to reach 10000, and F4 stops at 8F to stay at or below 10FFFF.
    if (b == 0xF0)
        return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {4, 0x80, 0xBF};
    if (b == 0xF4)
        return {4, 0x80, 0x8F};
    // C0, C1, F5 to FF and continuation bytes cannot start a sequence.
    return {0, 0, 0};
}

} // namespace

// A broken sequence is replaced by one U+FFFD for its longest valid start, as
// the Unicode standard recommends, and decoding goes on after it.
std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string text;
    text.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            text += static_cast<char32_t>(b);
            ++i;
            continue;
        }
        const Lead lead = leadOf(b);
        // Keeps the lead's payload bits: 0x7F >> 2 is 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        char32_t c = b & (0x7F >> lead.length);
        int taken = 1;
        // A byte out of range is not taken, so it starts the next character: E2 82 41 gives one
        // U+FFFD, then A.
        for (; taken < lead.length && i + taken < utf8.size(); ++taken) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + taken]);
            const unsigned char low = taken == 1 ? lead.low : 0x80;
            const unsigned char high = taken == 1 ? lead.high : 0xBF;
            if (next < low || next > high)
                break;
            c = (c << 6) | (next & 0x3F);
        }
        // A bad lead byte takes only itself, one U+FFFD per byte.
        text += (lead.length != 0 && taken == lead.length) ? c : kReplacement;
        i += static_cast<std::size_t>(taken);
    }
    return text;
}

std::string encodeUtf8(std::u32string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (char32_t c : text) {
        if (!isScalarValue(c))
            c = kReplacement;
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC gives E2 82 AC.
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

std::u32string decodeUtf16(std::u16string_view utf16) {
    std::u32string text;
    text.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool pairs = high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF;
        if (pairs) {
            // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600.
            text += 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else {
            // A lone surrogate becomes U+FFFD and the next unit is decoded on its own.
            text += (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : static_cast<char32_t>(unit);
        }
    }
    return text;
}

std::u16string encodeUtf16(std::u32string_view text) {
    std::u16string utf16;
    utf16.reserve(text.size());
    for (char32_t c : text) {
        if (!isScalarValue(c))
            c = kReplacement;
        if (c < 0x10000) {
            utf16 += static_cast<char16_t>(c);
        } else {
            // 1F600 - 10000 = F600 splits into D800 + 3D and DC00 + 200.
            utf16 += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            utf16 += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return utf16;
}

std::string toUtf8(const std::string& narrow) {
    return encodeUtf8(fromNarrow(narrow));
}

std::string fromUtf8(const std::string& utf8) {
    return toNarrow(decodeUtf8(utf8));
}

} // namespace NarrowText
