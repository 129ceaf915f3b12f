/*
 * Dumps with a four-space indent and non-ASCII left unescaped; invalid UTF-8 is replaced.
 */
#include "JsonText.h"

namespace JsonText {

std::string indented(const nlohmann::json& value) {
    return value.dump(4, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace JsonText
