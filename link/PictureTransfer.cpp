/*
 * Checks picture names from the panel before they become file names: a 64-byte UTF-16LE field is
 * read up to its zero unit, narrowed, and accepted only as one plain folder entry.
 */
#include "PictureTransfer.h"

#include "NarrowText.h"


namespace PictureExchange {

bool isPlainName(const std::string& name) {
    // Any run of two dots is refused, so "a..b" fails as well as "..".
    if (name.empty() || name == "." || name == ".." || name.find("..") != std::string::npos)
        return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

std::string pictureFileName(const std::uint8_t* field) {
    std::u16string utf16;
    bool terminated = false;
    // Reads at most 32 units; bytes are little-endian, low byte first.
    for (std::size_t i = 0; i + 1 < kNameSize; i += 2) {
        const char16_t unit = static_cast<char16_t>(field[i] | field[i + 1] << 8);
        if (unit == 0) {
            terminated = true;
            break;
        }
        utf16 += unit;
    }
    // A field of 32 non-zero units gives an empty name, so receiveFile drains that content without
    // writing it.
    if (!terminated)
        return {};
    const std::string name = NarrowText::toNarrow(NarrowText::decodeUtf16(utf16));
    return isPlainName(name) ? name : std::string();
}

} // namespace PictureExchange
