#pragma once

// What the library's network tests ask of the platform, with a POSIX and a Windows half
// (TestPlatformPosix.cpp, TestPlatformWindows.cpp).

#include <filesystem>

namespace TestPlatform {

// A new empty folder that becomes the process's temporary directory (TMPDIR; TMP and TEMP on Windows,
// which ignores TMPDIR).
std::filesystem::path useNewTemporaryDirectory();
// The temporary directory of the process's start again.
void restoreTemporaryDirectory();
// True inside the namespace that netns-run.sh makes (orv0 is 10.77.0.25).
bool insidePrivateTestNetwork();

} // namespace TestPlatform
