// Where Windows differs silently from Linux, shown first so the library's Windows half has a reason for
// each of its choices.

#include "WindowsTestFolder.h"

#include <OrvMonitorDLL.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeWithMode(const fs::path& file, const wchar_t* mode, const char* text) {
    std::FILE* out = ::_wfopen(file.c_str(), mode);
    ASSERT_NE(out, nullptr);
    std::fputs(text, out);
    std::fclose(out);
}

class WindowsBehaviourTest : public ::testing::Test {
protected:
    fs::path file(const wchar_t* name) const { return m_folder.path() / name; }
    WindowsTestFolder m_folder;
};

TEST_F(WindowsBehaviourTest, TextModeTurnsLineFeedsIntoCarriageReturnLineFeed) {
    writeWithMode(file(L"text"), L"w", "a\nb\r\n");
    writeWithMode(file(L"binary"), L"wb", "a\nb\r\n");
    EXPECT_EQ(readBytes(file(L"text")), "a\r\nb\r\r\n");
    EXPECT_EQ(readBytes(file(L"binary")), "a\nb\r\n");
}

TEST_F(WindowsBehaviourTest, RenameFailsOntoAnExistingFileWhereMoveFileExReplacesIt) {
    writeWithMode(file(L"new"), L"wb", "new");
    writeWithMode(file(L"old"), L"wb", "old");
    EXPECT_NE(::_wrename(file(L"new").c_str(), file(L"old").c_str()), 0);
    EXPECT_EQ(readBytes(file(L"old")), "old");
    EXPECT_TRUE(::MoveFileExW(file(L"new").c_str(), file(L"old").c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(readBytes(file(L"old")), "new");
}

// GCC's std::filesystem takes two files on one drive for the same file (Windows' stat has no inode
// numbers), so its copy_file refuses to replace one even when told to; CopyFileW can.
TEST_F(WindowsBehaviourTest, CopyOntoAnExistingFileNeedsCopyFileW) {
    writeWithMode(file(L"source"), L"wb", "source");
    writeWithMode(file(L"copy"), L"wb", "copy");
    EXPECT_FALSE(::CopyFileW(file(L"source").c_str(), file(L"copy").c_str(), TRUE));
    std::error_code error;
    EXPECT_FALSE(fs::copy_file(file(L"source"), file(L"copy"), fs::copy_options::overwrite_existing, error));
    EXPECT_EQ(readBytes(file(L"copy")), "copy");
    EXPECT_TRUE(::CopyFileW(file(L"source").c_str(), file(L"copy").c_str(), FALSE));
    EXPECT_EQ(readBytes(file(L"copy")), "source");
}

// A reader that did not allow deletion keeps the file in place: neither deleted nor replaced.
TEST_F(WindowsBehaviourTest, FileHeldOpenCannotBeReplacedOrDeleted) {
    writeWithMode(file(L"held"), L"wb", "held");
    writeWithMode(file(L"new"), L"wb", "new");
    HANDLE held = ::CreateFileW(file(L"held").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(::MoveFileExW(file(L"new").c_str(), file(L"held").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(::DeleteFileW(file(L"held").c_str()));
    ::CloseHandle(held);
    EXPECT_EQ(readBytes(file(L"held")), "held");
}

// std::filesystem::path reads narrow text as UTF-8, while the interface's narrow text is in the ANSI code
// page: the library converts through the code page first.
TEST_F(WindowsBehaviourTest, PathFromNarrowTextMisreadsTheCodePage) {
    // The euro sign is 0x80 in code page 1252, a control character in Latin-1.
    const std::u16string wide = ::GetACP() == 936 ? u"面板" : u"Preis 5 €";
    const std::string narrow = WideToNarrow(wide);
    const std::wstring expected(wide.begin(), wide.end());
    std::wstring direct;
    try {
        direct = fs::path(narrow).wstring();
    } catch (const std::exception&) {
        direct = L"(conversion failed)";
    }
    EXPECT_NE(direct, expected);
    EXPECT_EQ(FileLayer::pathFromNarrow(narrow).wstring(), expected);
    EXPECT_EQ(FileLayer::narrowFromPath(FileLayer::pathFromNarrow(narrow)), narrow);
}

// The compilers of the win32 thread model have neither; the build uses the posix ones.
TEST(WindowsThreadsTest, StandardThreadsAndMutexesWork) {
    std::mutex lock;
    int count = 0;
    std::thread other([&] {
        for (int i = 0; i < 1000; ++i) {
            std::lock_guard<std::mutex> guard(lock);
            ++count;
        }
    });
    for (int i = 0; i < 1000; ++i) {
        std::lock_guard<std::mutex> guard(lock);
        ++count;
    }
    other.join();
    EXPECT_EQ(count, 2000);
}

} // namespace
