#pragma once

// The XML layer's file-system calls, with a POSIX and a Windows half
// (XmlFileAccessPosix.cpp, XmlFileAccessWindows.cpp).

#include <pugixml.hpp>

#include <filesystem>

namespace XmlFileAccess {

pugi::xml_parse_result load(pugi::xml_document& document, const std::filesystem::path& path, unsigned options);

// Writes `document` to a new file beside the one `path` names and flushes it,
// then puts it in that file's place in one step; anything that fails leaves
// the old file as it was and no new file behind.
bool replace(const std::filesystem::path& path, const pugi::xml_document& document, unsigned flags);

} // namespace XmlFileAccess
