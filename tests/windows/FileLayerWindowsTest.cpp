// The library's folders on Windows: the temporary directory from GetTempPathW, private staging folders.

#include "WindowsTestFolder.h"

#include <windows.h>

#include <cstdlib>
#include <set>

namespace fs = std::filesystem;

namespace {

std::wstring tempPathFromWindows() {
    wchar_t buffer[MAX_PATH + 1] = {};
    // The returned length leaves out the terminating null, so the string holds exactly the path,
    // trailing backslash included.
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    return std::wstring(buffer, length);
}

// TMPDIR means nothing to Windows programs; TMP and TEMP do, through GetTempPathW.
TEST(FileLayerWindowsTest, TemporaryFolderIsWindowsOwnAndIgnoresTmpdir) {
    ::_wputenv_s(L"TMPDIR", L"C:\\no-such-folder");
    // With TMPDIR pointing at a folder that does not exist, the result must still equal what
    // GetTempPathW reports and be a real folder.
    EXPECT_EQ(FileLayer::temporaryFolder().wstring(), tempPathFromWindows());
    EXPECT_TRUE(fs::is_directory(FileLayer::temporaryFolder()));
}

TEST(FileLayerWindowsTest, PictureCacheIsTheTemporaryFolderAndNeverAFile) {
    WindowsTestFolder folder;
    EXPECT_EQ(FileLayer::pictureCache(folder.path()), folder.path());
    const fs::path file = folder.path() / L"file";
    // CREATE_NEW fails if the name exists, so a valid handle proves a fresh plain file.
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ::CloseHandle(handle);
    // A plain file or a missing path gives no cache folder at all.
    EXPECT_FALSE(FileLayer::pictureCache(file));
    EXPECT_FALSE(FileLayer::pictureCache(folder.path() / L"missing"));
}

TEST(FileLayerWindowsTest, PrivateFoldersAreNewAndDistinct) {
    WindowsTestFolder parent;
    std::set<fs::path> made;
    // Twenty calls must give twenty distinct new folders directly inside the parent; a missing
    // parent gives none.
    for (int i = 0; i < 20; ++i) {
        const std::optional<fs::path> folder = FileLayer::makePrivateFolder(parent.path());
        ASSERT_TRUE(folder);
        EXPECT_TRUE(fs::is_directory(*folder));
        EXPECT_EQ(folder->parent_path(), parent.path());
        made.insert(*folder);
    }
    EXPECT_EQ(made.size(), 20u);
    EXPECT_FALSE(FileLayer::makePrivateFolder(parent.path() / L"missing"));
}

} // namespace
