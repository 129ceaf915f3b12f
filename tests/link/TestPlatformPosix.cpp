/*
 * Gives each run a fresh mkdtemp folder under /tmp as TMPDIR, removes TMPDIR again to restore, and
 * forwards the network check to the shared namespace helper.
 */
#include "TestPlatform.h"

#include "../NamespaceCheck.h"

#include <cstdlib>
#include <string>

namespace TestPlatform {

std::filesystem::path useNewTemporaryDirectory() {
    char pattern[] = "/tmp/orv-paneltest-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    ::setenv("TMPDIR", folder.c_str(), 1);
    return folder;
}

void restoreTemporaryDirectory() {
    ::unsetenv("TMPDIR");
}

bool insidePrivateTestNetwork() {
    return ::insidePrivateTestNetwork();
}

} // namespace TestPlatform
