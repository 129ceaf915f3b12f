// Ending the running viewer on Windows: only a process whose program file is named Telvane.exe (in any
// case) ends, never one with a similar name.

#include "WindowsTestFolder.h"

#include <ProgramPlatform.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kViewer = "Telvane.exe";
constexpr DWORD kEndBoundMs = 10000;

// A copy of idle-program.exe, started under a file name of its own in a folder of its own.
class NamedProcess final {
public:
    NamedProcess(const fs::path& folder, const std::wstring& fileName) {
        const fs::path own = folder / std::to_wstring(++s_copies);
        fs::create_directories(own);
        const fs::path file = own / fileName;
        fs::copy_file(ProgramPlatform::programFolder() / L"idle-program.exe", file);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        std::wstring commandLine = L"\"" + file.wstring() + L"\"";
        if (CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &started)) {
            CloseHandle(started.hThread);
            m_process = started.hProcess;
        }
        EXPECT_NE(m_process, nullptr) << "could not start " << file.string();
    }
    ~NamedProcess() {
        if (m_process == nullptr)
            return;
        TerminateProcess(m_process, 0);
        WaitForSingleObject(m_process, kEndBoundMs);
        CloseHandle(m_process);
    }
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;

    bool endsWithin(DWORD milliseconds) const { return WaitForSingleObject(m_process, milliseconds) == WAIT_OBJECT_0; }

private:
    static inline int s_copies = 0;
    HANDLE m_process = nullptr;
};

using Processes = std::vector<std::unique_ptr<NamedProcess>>;

Processes start(const fs::path& folder, const std::vector<std::wstring>& names) {
    Processes processes;
    for (const std::wstring& name : names)
        processes.push_back(std::make_unique<NamedProcess>(folder, name));
    return processes;
}

// Names close to the viewer's that must survive.
const std::vector<std::wstring> kLookAlikes = {L"Telvane2.exe", L"xTelvane.exe", L"Telvane.exe.exe",
                                               L"Telvane_.exe", L"Telvan.exe"};

// Gives a wrongly ended process half a second to be gone, once for all.
void expectAllRunning(const Processes& processes) {
    DWORD wait = 500;
    for (const auto& process : processes) {
        EXPECT_FALSE(process->endsWithin(wait));
        wait = 0;
    }
}

class EndViewerTest : public testing::TestWithParam<const wchar_t*> {};

TEST_P(EndViewerTest, EndsTheViewerAndNoLookAlike) {
    WindowsTestFolder folder;
    const Processes lookAlikes = start(folder.path(), kLookAlikes);
    NamedProcess viewer(folder.path(), GetParam());
    ASSERT_FALSE(viewer.endsWithin(200)) << "the stand-in ended by itself";

    EXPECT_TRUE(ProgramPlatform::endRunningProgram(kViewer));

    EXPECT_TRUE(viewer.endsWithin(kEndBoundMs));
    expectAllRunning(lookAlikes);
}

// Windows' file names ignore case, so the viewer is found however its file is spelt.
INSTANTIATE_TEST_SUITE_P(Spellings, EndViewerTest,
                         testing::Values(L"Telvane.exe", L"TELVANE.EXE", L"telvane.Exe"));

TEST(EndViewerAbsentTest, WithOnlyLookAlikesNothingEnds) {
    WindowsTestFolder folder;
    const Processes lookAlikes = start(folder.path(), kLookAlikes);

    EXPECT_FALSE(ProgramPlatform::endRunningProgram(kViewer));

    expectAllRunning(lookAlikes);
}

TEST(ProgramFolderTest, IsTheFolderOfTheRunningProgram) {
    const fs::path folder = ProgramPlatform::programFolder();
    EXPECT_TRUE(fs::exists(folder / L"windows_platform_tests.exe")) << folder.string();
}

} // namespace
