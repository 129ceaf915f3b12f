#pragma once

#include <string>
#include <string_view>

// The one text conversion of the library and the program. Narrow text at the
// interface is UTF-8 on Linux whatever the locale (the ANSI code page on
// Windows); wide text is UTF-16. The list file is UTF-8 and the wire carries
// UTF-16LE and UTF-32LE units. Invalid input becomes U+FFFD; nothing is lost
// to '?' and no conversion fails as a whole.
namespace NarrowText {

constexpr char32_t kReplacement = U'\uFFFD';

std::u32string decodeUtf8(std::string_view utf8);
std::string encodeUtf8(std::u32string_view text);
std::u32string decodeUtf16(std::u16string_view utf16);
std::u16string encodeUtf16(std::u32string_view text);

// Between the platform's narrow encoding and Unicode.
std::u32string fromNarrow(const std::string& narrow);
std::string toNarrow(std::u32string_view text);

std::string toUtf8(const std::string& narrow);
std::string fromUtf8(const std::string& utf8);

} // namespace NarrowText
