// Narrow text on Windows: the process's ANSI code page. A character the code page lacks becomes its
// default character, as every Windows program's narrow text does.

#include "NarrowText.h"

#include <windows.h>

namespace NarrowText {

std::u32string fromNarrow(const std::string& narrow) {
    if (narrow.empty())
        return {};
    const int size = static_cast<int>(narrow.size());
    const int length = ::MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(length), u'\0');
    ::MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, reinterpret_cast<wchar_t*>(wide.data()), length);
    return decodeUtf16(wide);
}

std::string toNarrow(std::u32string_view text) {
    const std::u16string wide = encodeUtf16(text);
    if (wide.empty())
        return {};
    const wchar_t* units = reinterpret_cast<const wchar_t*>(wide.data());
    const int size = static_cast<int>(wide.size());
    const int length = ::WideCharToMultiByte(CP_ACP, 0, units, size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, units, size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

} // namespace NarrowText
