#pragma once

#include <string>

// Conversions between the locale's narrow encoding and the encodings of the
// list file (UTF-8) and of the wire (UTF-16LE, UTF-32LE), through iconv.
// Characters the target cannot hold become '?'; invalid input bytes are
// skipped the same way, so a conversion never fails as a whole.
namespace NarrowText {

std::string toUtf8(const std::string& narrow);
std::string fromUtf8(const std::string& utf8);
// The name of the narrow encoding of the current locale.
std::string localeCodeset();

// Converts between two iconv encodings; false when iconv has no such converter.
// With stopAtInvalid the output ends before the first input it cannot convert.
bool convert(const char* from, const char* to, const std::string& input, std::string& output, bool stopAtInvalid);

} // namespace NarrowText
