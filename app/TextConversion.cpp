/*
 * Converts between QString's UTF-16 and the library's narrow text with the library's WideToNarrow
 * and NarrowToWide.
 */
#include "TextConversion.h"

#include <OrvMonitorDLL.h>

std::string WideToAnsi(const QString& wide) {
    // size() counts UTF-16 units, the length the u16string needs.
    return WideToNarrow(std::u16string(reinterpret_cast<const char16_t*>(wide.utf16()), wide.size()));
}

QString AnsiToWide(const std::string& narrow) {
    return QString::fromStdU16String(NarrowToWide(narrow));
}
