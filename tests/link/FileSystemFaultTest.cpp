// The list file and the picture folder on file systems that fail: full,
// read-only, or not a file at all. Runs inside the private mount namespace of
// netns-run.sh, where small tmpfs mounts of our own are allowed.

#include "PanelTestSupport.h"

#include <OrvMonitorDLL.h>

#include <fstream>
#include <iterator>
#include <sys/mount.h>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileSystemFaultTest : public PanelTest {
protected:
    // Mounts a 64 KiB tmpfs at temporary()/fs, saves a one-record list there and keeps its bytes
    // in m_before, so each test can check that a failed save left the old list untouched.
    void SetUp() override {
        PanelTest::SetUp();
        m_mount = temporary() / "fs";
        fs::create_directory(m_mount);
        ASSERT_EQ(::mount("orvtest", m_mount.c_str(), "tmpfs", 0, "size=64k"), 0) << "needs netns-run.sh";
        m_list = (m_mount / "HMIInfo.xml").string();
        std::list<HMIInfo> old = {{"10.0.0.1", "MC", "md5", "old"}};
        ASSERT_EQ(SaveHMIInfoToXml(&m_list, old), 1);
        m_before = readFile(m_list);
    }
    void TearDown() override {
        ::umount2(m_mount.c_str(), MNT_DETACH);
        PanelTest::TearDown();
    }
    std::list<HMIInfo> bigList() const {
        // 2000 records, more than the 64 KiB mount can hold, so that the save runs out of space.
        return std::list<HMIInfo>(2000, HMIInfo{"10.0.0.2", "machine", "md5", "remark"});
    }

    fs::path m_mount;
    std::string m_list;
    std::string m_before;
};

TEST_F(FileSystemFaultTest, FullDiskKeepsTheOldList) {
    std::list<HMIInfo> big = bigList();
    EXPECT_EQ(SaveHMIInfoToXml(&m_list, big), 0);
    EXPECT_TRUE(readFile(m_list) == m_before) << "the old list changed";
    // Only HMIInfo.xml may remain: a failed save leaves no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_mount), fs::directory_iterator()), 1) << "no temporary left";
}

TEST_F(FileSystemFaultTest, ReadOnlyFolderKeepsTheOldList) {
    // Remounted read-only after the list exists, so loading must still succeed while saving fails.
    ASSERT_EQ(::mount(nullptr, m_mount.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    std::list<HMIInfo> changed = {{"10.0.0.3", "", "", "new"}};
    EXPECT_EQ(SaveHMIInfoToXml(&m_list, changed), 0);
    EXPECT_TRUE(readFile(m_list) == m_before) << "the old list changed";
    std::list<HMIInfo> loaded;
    EXPECT_EQ(LoadHMIInfoFromXml(&m_list, loaded), 1);
    EXPECT_EQ(loaded.size(), 1u);
}

TEST_F(FileSystemFaultTest, ListThatIsAFolderIsLeftAlone) {
    // A folder with the list's name: loading and saving both return 0, and the folder stays as it
    // was.
    std::string path = (m_mount / "folder.xml").string();
    fs::create_directory(path);
    std::list<HMIInfo> list;
    EXPECT_EQ(LoadHMIInfoFromXml(&path, list), 0);
    list.push_back({"10.0.0.4", "", "", ""});
    EXPECT_EQ(SaveHMIInfoToXml(&path, list), 0);
    EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(FileSystemFaultTest, PicturesIntoAnUnwritableTemporaryDirectory) {
    PanelConfig config;
    config.address = panelAddress(0);
    config.pictures = {{"a.png", std::string(200000, 'a')}};
    SimulatedPanel& panel = startPanel(config);
    std::string address = config.address, folder = "md5";

    // Full: the transfer breaks off and leaves nothing, so a later Monitor retries.
    ::setenv("TMPDIR", m_mount.c_str(), 1);
    // 200000 bytes of picture cannot fit in the 64 KiB mount, so the download fails part way.
    EXPECT_EQ(SavePicToFolder(&address, &folder), 0);
    EXPECT_FALSE(fs::exists(m_mount / "md5"));

    // Read-only: not even a staging folder can be made.
    ASSERT_EQ(::mount(nullptr, m_mount.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    EXPECT_EQ(SavePicToFolder(&address, &folder), 0);
    // The read-only attempt fails before it contacts the panel, so the request count stays at one.
    EXPECT_EQ(panel.requests().size(), 1u) << "only the first attempt reached the panel";
}

} // namespace
