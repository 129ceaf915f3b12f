#include "TextConversion.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace {

std::string convert(const char* from, const char* to, const char* input, size_t size, size_t unit) {
    std::string output;
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return output;
    char* in = const_cast<char*>(input);
    size_t inLeft = size;
    char buffer[1024];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t rc = ::iconv(cd, &in, &inLeft, &out, &outLeft);
        output.append(buffer, sizeof buffer - outLeft);
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // Not representable, or not valid input: one '?' for the unit.
            size_t skip = std::min(unit, inLeft);
            in += skip;
            inLeft -= skip;
            output += (std::string(to).starts_with("UTF-16") ? std::string("?\0", 2) : std::string("?"));
        }
    }
    ::iconv_close(cd);
    return output;
}

const char* codeset() {
    const char* name = ::nl_langinfo(CODESET);
    return (name && *name) ? name : "ANSI_X3.4-1968";
}

} // namespace

std::string WideToAnsi(const QString& wide) {
    return convert("UTF-16LE", codeset(), reinterpret_cast<const char*>(wide.utf16()),
                   static_cast<size_t>(wide.size()) * 2, 2);
}

QString AnsiToWide(const std::string& narrow) {
    std::string utf16 = convert(codeset(), "UTF-16LE", narrow.data(), narrow.size(), 1);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.data()),
                              static_cast<qsizetype>(utf16.size() / 2));
}
