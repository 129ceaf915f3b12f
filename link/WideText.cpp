// The text conversion of the interface, for the program's window text.

#include "NarrowText.h"
#include "OrvMonitorDLL.h"

std::string WideToNarrow(const std::u16string& wide) {
    try {
        return NarrowText::toNarrow(NarrowText::decodeUtf16(wide));
    } catch (...) {
        return {};
    }
}

std::u16string NarrowToWide(const std::string& narrow) {
    try {
        return NarrowText::encodeUtf16(NarrowText::fromNarrow(narrow));
    } catch (...) {
        return {};
    }
}
