#include "NarrowText.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <string_view>

namespace NarrowText {

std::string localeCodeset() {
    const char* codeset = ::nl_langinfo(CODESET);
    return (codeset && *codeset) ? codeset : "ANSI_X3.4-1968";
}

bool convert(const char* from, const char* to, const std::string& input, std::string& output, bool stopAtInvalid) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    output.clear();
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    std::string chunk(4096, '\0');
    while (true) {
        char* out = chunk.data();
        size_t outLeft = chunk.size();
        size_t rc = ::iconv(cd, inLeft ? &in : nullptr, &inLeft, &out, &outLeft);
        output.append(chunk.data(), chunk.size() - outLeft);
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0)
                break;
            continue;
        }
        if (errno == E2BIG)
            continue;
        if ((errno == EILSEQ || errno == EINVAL) && !stopAtInvalid) {
            // Skip one input unit and mark the gap; a narrow '?' is the
            // locale's default character.
            std::string_view name(from);
            size_t unit = name.starts_with("UTF-32") ? 4 : name.starts_with("UTF-16") ? 2 : 1;
            unit = std::min(unit, inLeft);
            in += unit;
            inLeft -= unit;
            std::string mark;
            convert("ASCII", to, "?", mark, false);
            output += mark;
            if (inLeft == 0)
                break;
            continue;
        }
        break;
    }
    ::iconv_close(cd);
    return true;
}

namespace {
std::string convertOrEmpty(const char* from, const char* to, const std::string& input) {
    std::string output;
    if (!convert(from, to, input, output, false))
        return {};
    return output;
}
} // namespace

std::string toUtf8(const std::string& narrow) {
    return convertOrEmpty(localeCodeset().c_str(), "UTF-8", narrow);
}

std::string fromUtf8(const std::string& utf8) {
    return convertOrEmpty("UTF-8", localeCodeset().c_str(), utf8);
}

} // namespace NarrowText
