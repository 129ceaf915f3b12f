#pragma once

#include <string>

// What a panel says about itself reaches the viewer's command line and the
// file system, so it is checked before anything of it is used.

// A word that cannot read as an option: not led by '-', no control characters.
bool isSafeWord(const std::string& word);
// A name that can only name a folder of its own: not ".", "..", no separators.
bool isPlainName(const std::string& name);
