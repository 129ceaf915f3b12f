/*
 * Implements the two checks on panel-supplied text; an empty word passes isSafeWord, but
 * isPlainName rejects it first.
 */
#include "IdentityCheck.h"

#include <algorithm>

namespace {
bool hasControlCharacter(const std::string& text) {
    // The cast to unsigned keeps bytes of 0x80 and above, as in UTF-8, from counting as control
    // characters.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}
} // namespace

bool isSafeWord(const std::string& word) {
    return (word.empty() || word.front() != '-') && !hasControlCharacter(word);
}

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
           isSafeWord(name);
}
