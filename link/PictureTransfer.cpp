#include "PictureTransfer.h"

#include "NarrowText.h"

#include <cerrno>

namespace PictureExchange {

bool isPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find("..") != std::string::npos)
        return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

std::string pictureFileName(const std::uint8_t* field) {
    std::string utf16le;
    bool terminated = false;
    for (std::size_t i = 0; i + 1 < kNameSize; i += 2) {
        if (field[i] == 0 && field[i + 1] == 0) {
            terminated = true;
            break;
        }
        utf16le.append(reinterpret_cast<const char*>(field + i), 2);
    }
    if (!terminated)
        return {};
    std::string name;
    NarrowText::convert("UTF-16LE", NarrowText::localeCodeset().c_str(), utf16le, name, false);
    return isPlainName(name) ? name : std::string();
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace PictureExchange
