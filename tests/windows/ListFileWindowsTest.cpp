// The list file through the library's Windows half: narrow text in the ANSI code page, wide names,
// binary files, and a save that replaces the old file in one step or leaves it as it was.

#include "WindowsTestFolder.h"

#include <NarrowText.h>
#include <OrvMonitorDLL.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps every \r, so line-end checks see the file exactly as written.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// What the folder holds besides the list file: a save must leave no temporary file behind.
std::vector<std::wstring> namesIn(const fs::path& folder) {
    std::vector<std::wstring> names;
    // The error code turns a missing folder into an empty list instead of an exception, which the
    // MissingFolder case counts as zero names.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().wstring());
    return names;
}

// gtest builds a new fixture for each test, so each test has its own m_folder; save and load copy
// the path into a std::string because the library takes a pointer to one.
class ListFileWindowsTest : public ::testing::Test {
protected:
    std::string narrowPath(const fs::path& file) const { return FileLayer::narrowFromPath(file); }
    fs::path listFile() const { return m_folder.path() / L"HMIInfo.xml"; }

    // The list is taken by value so tests can pass a braced list of records directly.
    int save(const fs::path& file, std::list<HMIInfo> list) {
        std::string path = narrowPath(file);
        return SaveHMIInfoToXml(&path, list);
    }
    // result receives the library's return value: 1 when the list was read, 0 otherwise.
    std::list<HMIInfo> load(const fs::path& file, int& result) {
        std::string path = narrowPath(file);
        std::list<HMIInfo> list;
        result = LoadHMIInfoFromXml(&path, list);
        return list;
    }

    WindowsTestFolder m_folder;
};

// Each text is one the code page holds; the script runs the tests under both.
struct CodePageText {
    unsigned codePage;
    std::u16string remark;
};

const CodePageText kCodePageTexts[] = {
    {936, u"三号机 备注"},
    {936, u"面板ABC"},
    {1252, u"Café Müller"},
    {1252, u"Straße €5"},
};

TEST_F(ListFileWindowsTest, RemarksOfTheCodePageRoundTripAsUtf8InTheFile) {
    int matched = 0;
    for (const CodePageText& text : kCodePageTexts) {
        // Entries for other code pages are skipped; the final check makes an unlisted code page
        // fail instead of passing with nothing tested.
        if (text.codePage != ::GetACP())
            continue;
        ++matched;
        SCOPED_TRACE(WideToNarrow(text.remark));
        const std::string narrow = WideToNarrow(text.remark);
        // The text's own round trip through the code page is checked first, so a later failure
        // concerns the file and not the text.
        ASSERT_EQ(NarrowToWide(narrow), text.remark);
        ASSERT_EQ(save(listFile(), {{"10.77.0.30", "MC", "md5", narrow}}), 1);
        int result = 0;
        const std::list<HMIInfo> loaded = load(listFile(), result);
        ASSERT_EQ(result, 1);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded.front().Remarks, narrow);
        // The file holds UTF-8, not the code page's bytes.
        const std::string utf8 = readBytes(listFile());
        // The expected bytes are built from the UTF-16 original, not from the narrow string, so
        // code-page bytes in the file would not match.
        EXPECT_NE(utf8.find(NarrowText::encodeUtf8(NarrowText::decodeUtf16(text.remark))), std::string::npos);
    }
    EXPECT_GT(matched, 0) << "no case for code page " << ::GetACP();
}

// A narrow name in the code page names the same file as its wide form.
TEST_F(ListFileWindowsTest, FolderNamedInTheCodePageIsTheWideFolder) {
    const std::u16string wideName = ::GetACP() == 936 ? u"面板列表" : u"Liste für Paneele";
    const fs::path folder = m_folder.path() / std::wstring(wideName.begin(), wideName.end());
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr)) << ::GetLastError();
    // The narrow path joins the code-page form of the folder name with a backslash; the file must
    // then exist in the folder created under its wide name.
    std::string narrow = narrowPath(m_folder.path()) + "\\" + WideToNarrow(wideName) + "\\HMIInfo.xml";
    std::list<HMIInfo> list = {{"10.77.0.31", "", "", ""}};
    ASSERT_EQ(SaveHMIInfoToXml(&narrow, list), 1);
    EXPECT_NE(::GetFileAttributesW((folder / L"HMIInfo.xml").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ListFileWindowsTest, NamesBeyondMaxPathWork) {
    fs::path deep = m_folder.path();
    // Components of 30 characters are appended until the wide path is longer than MAX_PATH + 40,
    // that is 300 characters.
    while (deep.wstring().size() < MAX_PATH + 40)
        deep /= L"folder-with-a-rather-long-name";
    std::error_code error;
    // The folders are created through the narrow form and back, so the conversion of a long name
    // is exercised before the save.
    fs::create_directories(FileLayer::pathFromNarrow(narrowPath(deep)), error);
    ASSERT_FALSE(error) << error.message();
    const fs::path file = deep / L"HMIInfo.xml";
    // Confirms the narrow name really exceeds MAX_PATH, 260 characters, so the save below is
    // tested past the limit.
    ASSERT_GT(narrowPath(file).size(), static_cast<std::size_t>(MAX_PATH));
    ASSERT_EQ(save(file, {{"10.77.0.32", "MC", "md5", "deep"}}), 1);
    int result = 0;
    const std::list<HMIInfo> loaded = load(file, result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.front().Remarks, "deep");
}

// Text mode would write every line end as \r\r\n.
TEST_F(ListFileWindowsTest, NewFileIsWrittenInBinaryMode) {
    // An empty list still produces a file, which must carry the UTF-8 XML declaration.
    ASSERT_EQ(save(listFile(), {}), 1);
    const std::string bytes = readBytes(listFile());
    EXPECT_EQ(bytes.find("\r\r"), std::string::npos);
    EXPECT_NE(bytes.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), std::string::npos);
}

// rename() cannot replace a file on Windows; a second save must.
TEST_F(ListFileWindowsTest, SaveReplacesAnExistingListAndLeavesNoTemporaryFile) {
    ASSERT_EQ(save(listFile(), {{"10.77.0.30", "", "", "first"}}), 1);
    ASSERT_EQ(save(listFile(), {{"10.77.0.31", "", "", "second"}}), 1);
    int result = 0;
    const std::list<HMIInfo> loaded = load(listFile(), result);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.front().Remarks, "second");
    // Only the list remains, so the replacement left no temporary file.
    EXPECT_EQ(namesIn(m_folder.path()), std::vector<std::wstring>{L"HMIInfo.xml"});
}

// Another program reading the list for a moment, as a virus scanner does, delays the save but does not fail it.
TEST_F(ListFileWindowsTest, SaveWaitsOutAReaderHoldingTheListForAMoment) {
    ASSERT_EQ(save(listFile(), {{"10.77.0.30", "", "", "first"}}), 1);
    std::promise<void> opened;
    // The reader shares read and write but not delete, and holds the file for 150 ms.
    std::thread reader([&opened, file = listFile()] {
        const HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Signalled even if the open failed, so the main thread never waits forever.
        opened.set_value();
        ::Sleep(150);
        if (held != INVALID_HANDLE_VALUE)
            ::CloseHandle(held);
    });
    // Waiting for the signal makes the save start while the handle is still held.
    opened.get_future().wait();
    const int saved = save(listFile(), {{"10.77.0.31", "", "", "second"}});
    // Joined before the checks so the handle is closed and the thread has ended.
    reader.join();
    EXPECT_EQ(saved, 1);
    EXPECT_NE(readBytes(listFile()).find("second"), std::string::npos);
    EXPECT_EQ(namesIn(m_folder.path()), std::vector<std::wstring>{L"HMIInfo.xml"});
}

TEST_F(ListFileWindowsTest, UnparsableListIsKeptAsNumberedCopies) {
    writeBytes(listFile(), "not xml <");
    // The unparsable list must be kept as HMIInfo.xml.bad before the new list is written.
    ASSERT_EQ(save(listFile(), {{"10.77.0.30", "", "", ""}}), 1);
    writeBytes(listFile(), "still not xml <");
    // .bad is already taken, so this copy must go to .bad.1.
    ASSERT_EQ(save(listFile(), {{"10.77.0.31", "", "", ""}}), 1);
    EXPECT_EQ(readBytes(m_folder.path() / L"HMIInfo.xml.bad"), "not xml <");
    EXPECT_EQ(readBytes(m_folder.path() / L"HMIInfo.xml.bad.1"), "still not xml <");
}

// Once every copy's name is taken, the oldest copy makes room.
TEST_F(ListFileWindowsTest, BadCopiesRotateOntoTheOldest) {
    const fs::path first = m_folder.path() / L"HMIInfo.xml.bad";
    // Fills .bad and .bad.1 to .bad.99; copy n is 100 - n hours old, so .bad is 100 hours old and
    // .bad.99 one hour, except copy 7 at 200 hours, the oldest.
    for (int n = 0; n < 100; ++n) {
        fs::path copy = first;
        if (n > 0)
            copy += L"." + std::to_wstring(n);
        writeBytes(copy, "copy " + std::to_string(n));
        std::error_code error;
        fs::last_write_time(copy, fs::file_time_type::clock::now() - std::chrono::hours(n == 7 ? 200 : 100 - n), error);
        ASSERT_FALSE(error) << error.message();
    }
    writeBytes(listFile(), "newest unparsable <");
    ASSERT_EQ(save(listFile(), {{"10.77.0.30", "", "", ""}}), 1);
    // Copy 7 is overwritten and copy 8 untouched: the slot is chosen by age, not by name order.
    EXPECT_EQ(readBytes(m_folder.path() / L"HMIInfo.xml.bad.7"), "newest unparsable <");
    EXPECT_EQ(readBytes(m_folder.path() / L"HMIInfo.xml.bad.8"), "copy 8");
}

// A list that cannot be replaced: the save fails, the old list stays whole and nothing is left beside it.
enum class Obstacle { ReadOnly, HeldOpen, Directory, MissingFolder };

struct ObstacleCase {
    const char* name;
    Obstacle obstacle;
};

class FailedSaveTest : public ListFileWindowsTest, public ::testing::WithParamInterface<ObstacleCase> {};

TEST_P(FailedSaveTest, KeepsTheOldListAndLeavesNothing) {
    // The old list ends its lines with \r\n, so an unchanged byte comparison also shows it was not
    // rewritten.
    const std::string old = "<?xml version=\"1.0\"?>\r\n<MonitorSet><HmiSet IPAddr=\"10.77.0.30\"/></MonitorSet>\r\n";
    fs::path target = listFile();
    HANDLE held = INVALID_HANDLE_VALUE;
    switch (GetParam().obstacle) {
    case Obstacle::ReadOnly:
        writeBytes(target, old);
        ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
        break;
    case Obstacle::HeldOpen:
        writeBytes(target, old);
        // Another program reading the list without FILE_SHARE_DELETE.
        held = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        break;
    case Obstacle::Directory:
        // A folder occupies the list's name.
        ASSERT_TRUE(::CreateDirectoryW(target.c_str(), nullptr));
        break;
    case Obstacle::MissingFolder:
        // The parent folder is never created.
        target = m_folder.path() / L"missing" / L"HMIInfo.xml";
        break;
    }
    EXPECT_EQ(save(target, {{"10.77.0.99", "", "", "new"}}), 0);
    if (held != INVALID_HANDLE_VALUE)
        ::CloseHandle(held);
    // Only these two cases had an old list, and its bytes must be exactly as before.
    if (GetParam().obstacle == Obstacle::ReadOnly || GetParam().obstacle == Obstacle::HeldOpen) {
        EXPECT_EQ(readBytes(target), old);
        ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    if (GetParam().obstacle == Obstacle::Directory) {
        EXPECT_TRUE(fs::is_directory(target));
    }
    // One name, the old list or the folder, remains in three cases and none for MissingFolder; any
    // further name is a file the failed save left behind.
    EXPECT_EQ(namesIn(m_folder.path()).size(), GetParam().obstacle == Obstacle::MissingFolder ? 0u : 1u);
}

// The lambda names each instance after its case, such as
// Obstacles/FailedSaveTest.KeepsTheOldListAndLeavesNothing/ReadOnly.
INSTANTIATE_TEST_SUITE_P(Obstacles, FailedSaveTest,
                         ::testing::Values(ObstacleCase{"ReadOnly", Obstacle::ReadOnly},
                                           ObstacleCase{"HeldOpen", Obstacle::HeldOpen},
                                           ObstacleCase{"Directory", Obstacle::Directory},
                                           ObstacleCase{"MissingFolder", Obstacle::MissingFolder}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListFileWindowsTest, MissingOrUnreadableListsLoadNothing) {
    // result starts at 1 so the load must set it to 0 itself.
    int result = 1;
    EXPECT_TRUE(load(listFile(), result).empty());
    EXPECT_EQ(result, 0);
    // A folder at the list's path must also load as nothing with result 0.
    ASSERT_TRUE(::CreateDirectoryW(listFile().c_str(), nullptr));
    result = 1;
    EXPECT_TRUE(load(listFile(), result).empty());
    EXPECT_EQ(result, 0);
}

} // namespace
