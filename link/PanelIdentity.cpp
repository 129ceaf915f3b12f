#include "OrvMonitorDLL.h"

#include <algorithm>
#include <array>

namespace {

bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// What a panel says about itself reaches the viewer's command line: no word may read as an option.
bool isSafeWord(const std::string& word) {
    return (word.empty() || word.front() != '-') && !hasControlCharacter(word);
}

// The MD5 value names a folder of the picture cache: it may name nothing but a folder of its own.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
           isSafeWord(name);
}

} // namespace

int LinkPanelIdentity(std::string* address, PanelIdentity& identity) {
    // LinkEther gives the fourth word before the third.
    return LinkEther(address, identity.MachineCode, identity.MD5Value, identity.Version, identity.Model);
}

bool PanelIdentityAccepted(const PanelIdentity& identity) {
    const std::array<const std::string*, 4> words = {&identity.MachineCode, &identity.MD5Value, &identity.Model,
                                                     &identity.Version};
    return std::all_of(words.begin(), words.end(), [](const std::string* word) { return isSafeWord(*word); }) &&
           (identity.MD5Value.empty() || isPlainName(identity.MD5Value));
}
