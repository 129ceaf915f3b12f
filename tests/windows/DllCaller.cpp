// dll-caller PANEL SILENT LIST-FILE: a program of its own that links OrvMonitorDLL.dll through its import
// library and calls the seven functions with the header's signatures. PANEL plays a panel with identity
// "MC01 md5abc Model Ver", status 1 and pictures; nothing answers at SILENT. Prints one line per check,
// "ok - ..." or "not ok - ...", and exits with the number of failed checks.

#include <OrvMonitorDLL.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

int g_failed = 0;

// Prints one "ok" or "not ok" line per check and counts the failures, which main returns as its
// exit code.
void check(bool passed, const char* name, const std::string& detail = {}) {
    std::printf("%s - %s%s%s\n", passed ? "ok" : "not ok", name, detail.empty() ? "" : ": ", detail.c_str());
    g_failed += passed ? 0 : 1;
}

double secondsOf(const std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: dll-caller PANEL SILENT LIST-FILE\n");
        // 100 cannot be mistaken for a failure count, since there are only ten checks.
        return 100;
    }
    // The library takes addresses as pointers to std::string, so each argument is a named
    // variable.
    std::string panel = argv[1], silent = argv[2], listFile = argv[3], notAnAddress = "no.such.panel";

    check(LinkEtherTest(&panel) == 1, "LinkEtherTest of the panel is 1");
    check(LinkEtherTest2(&panel) == 1, "LinkEtherTest2 of the panel is 1");
    auto start = std::chrono::steady_clock::now();
    const int silentResult = LinkEtherTest2(&silent);
    // The result must be 0 and arrive in under three seconds; the elapsed time is also printed as
    // detail.
    check(silentResult == 0 && secondsOf(start) < 3, "LinkEtherTest2 of a silent address is 0 within its bound",
          std::to_string(secondsOf(start)) + " s");
    check(LinkEtherTest(&notAnAddress) == 0, "LinkEtherTest of a name that is not an address is 0");

    // Preset to "old" so a call that leaves the outputs untouched cannot pass.
    std::string machineCode = "old", md5 = "old", third, fourth;
    const int linked = LinkEther(&panel, machineCode, md5, third, fourth);
    // With identity "MC01 md5abc Model Ver" the first two words come back in order, while the
    // third output receives "Ver" and the fourth "Model".
    check(linked == 1 && machineCode == "MC01" && md5 == "md5abc" &&
              third == "Ver" && fourth == "Model",
          "LinkEther reads the identity", machineCode + " " + md5 + " " + third + " " + fourth);

    std::list<ScanHmi> found;
    start = std::chrono::steady_clock::now();
    const int scanned = SacnEthDevice(found);
    bool panelFound = false;
    for (const ScanHmi& host : found)
        panelFound = panelFound || host.IPAddr == panel;
    check(scanned == 1 && panelFound, "SacnEthDevice finds the panel",
          std::to_string(found.size()) + " found in " + std::to_string(secondsOf(start)) + " s");

    // The folder name is the panel's md5 value; the pictures are expected in md5abc\img under the
    // temporary directory.
    std::string folder = "md5abc";
    check(SavePicToFolder(&panel, &folder) == 1, "SavePicToFolder downloads the pictures");
    wchar_t temporary[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temporary);
    // GetTempPathW returns the path with a trailing backslash, so the folder name is appended
    // directly.
    const std::wstring images = std::wstring(temporary) + L"md5abc\\img";
    const DWORD attributes = ::GetFileAttributesW(images.c_str());
    check(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY),
          "the pictures are in the temporary directory's md5abc\\img");

    // The second record has empty fields to check that blank values are written; only the first
    // record's values are compared after loading.
    std::list<HMIInfo> saved = {{panel, machineCode, md5, "line 3"}, {silent, "", "", ""}};
    check(SaveHMIInfoToXml(&listFile, saved) == 1, "SaveHMIInfoToXml writes the list");
    std::list<HMIInfo> loaded;
    const int read = LoadHMIInfoFromXml(&listFile, loaded);
    check(read == 1 && loaded.size() == 2 && loaded.front().IPAddr == panel &&
              loaded.front().MachineCode == "MC01" && loaded.front().Remarks == "line 3",
          "LoadHMIInfoFromXml reads it back");
    std::printf("%d failed\n", g_failed);
    return g_failed;
}
