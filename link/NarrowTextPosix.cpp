// Narrow text on Linux: UTF-8 whatever the locale, what Qt 6 takes as the local 8-bit encoding on Unix.

#include "NarrowText.h"

namespace NarrowText {

std::u32string fromNarrow(const std::string& narrow) {
    return decodeUtf8(narrow);
}

std::string toNarrow(std::u32string_view text) {
    return encodeUtf8(text);
}

} // namespace NarrowText
