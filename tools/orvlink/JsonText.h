#pragma once

// orvlink's JSON documents, written one way for every command that prints one.

#include <nlohmann/json.hpp>

#include <string>

namespace JsonText {

// Indented by four spaces and ending with a line feed. Texts must be UTF-8 already (see NarrowText::toUtf8);
// a byte that is not is replaced, never thrown over.
std::string indented(const nlohmann::json& value);

} // namespace JsonText
