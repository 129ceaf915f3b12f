// Picture download into the temporary directory.

#include "AddressSpaceLimit.h"
#include "PanelTestSupport.h"

#include <KestrinDecrypt.h>
#include <OrvMonitorDLL.h>

#include <clocale>
#include <fstream>
#include <future>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file fails any comparison
// with real content.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The names are sorted so comparisons do not depend on the order in which the directory lists
// them.
std::vector<std::string> listFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PicturesTest : public PanelTest {
protected:
    // SavePicToFolder takes pointers to strings, so copies of the address and folder name are
    // passed.
    int download(const PanelConfig& config, std::string folder) {
        std::string address = config.address;
        return SavePicToFolder(&address, &folder);
    }
    PanelConfig panel(std::vector<PanelPicture> pictures, PanelFault fault = PanelFault::None) {
        PanelConfig config;
        // Every test's panel listens on the first panel address unless the test changes it.
        config.address = panelAddress(0);
        config.pictures = std::move(pictures);
        config.fault = fault;
        return config;
    }
};

TEST_F(PicturesTest, TwoFilesThenTheEnd) {
    SimulatedPanel& sim = startPanel(panel({{"one.png", "first"}, {"two.bin", ""}}));
    EXPECT_EQ(download(sim.config(), "md5a"), 1);
    const fs::path img = temporary() / "md5a" / "img";
    EXPECT_EQ(listFolder(img), (std::vector<std::string>{"one.png", "two.bin"}));
    EXPECT_EQ(readFile(img / "one.png"), "first");
    EXPECT_EQ(fs::file_size(img / "two.bin"), 0u);
    std::vector<LoggedRequest> log = sim.requests();
    // Two files take three requests, with CmdParam 1, 2 and 3; the third request is the one that
    // finds the end of the set.
    ASSERT_EQ(log.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(log[i].cmdParam, i + 1);
    // The temporary directory holds only the finished folder, with no staging folder beside it.
    EXPECT_EQ(listFolder(temporary()), (std::vector<std::string>{"md5a"})) << "no staging folder left";
}

TEST_F(PicturesTest, FolderPathNamesTheDownloadedFolder) {
    std::string folder = "md5a";
    EXPECT_EQ(PictureFolderPath(&folder), (temporary() / "md5a").string());
    // An empty name, "..", or any name with a path separator gives an empty path.
    for (std::string notPlain : {"", "..", "a/b", "../md5a"})
        EXPECT_EQ(PictureFolderPath(&notPlain), "") << notPlain;
}

TEST_F(PicturesTest, LargeFileArrivesWhole) {
    std::string big(1200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 1000);
    SimulatedPanel& sim = startPanel(panel({{"big.dat", big}}));
    EXPECT_EQ(download(sim.config(), "md5big"), 1);
    EXPECT_EQ(readFile(temporary() / "md5big" / "img" / "big.dat"), big);
}

TEST_F(PicturesTest, NoPicturesLeavesTheFolderWithoutImg) {
    SimulatedPanel& sim = startPanel(panel({}));
    // A panel with no pictures still counts as success and creates the folder, but no img folder
    // inside it.
    EXPECT_EQ(download(sim.config(), "md5none"), 1);
    EXPECT_TRUE(fs::is_directory(temporary() / "md5none"));
    EXPECT_FALSE(fs::exists(temporary() / "md5none" / "img"));
}

TEST_F(PicturesTest, SvgIsDecodedAndABadOneLeftAsItArrived) {
    const fs::path source = temporary() / "source";
    fs::create_directory(source);
    writeFile(source / "logo.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    PanelConfig config = panel({{"bad.svg", "not encoded"}, {"upper.SVG", "caps"}});
    config.picturesFolder = source.string();
    // The panel is given a source folder as well as the listed pictures.
    SimulatedPanel& sim = startPanel(config);
    EXPECT_EQ(download(sim.config(), "md5svg"), 1);
    const fs::path img = temporary() / "md5svg" / "img";
    // The test expects logo.svg to arrive as exactly the text written to the source folder.
    // bad.svg and upper.SVG must arrive unchanged.
    EXPECT_EQ(readFile(img / "logo.svg"), "<svg xmlns='http://www.w3.org/2000/svg'/>");
    EXPECT_EQ(readFile(img / "bad.svg"), "not encoded");
    EXPECT_EQ(readFile(img / "upper.SVG"), "caps");
}

TEST_F(PicturesTest, ExistingFolderIsNotFetchedAgain) {
    SimulatedPanel& sim = startPanel(panel({{"a.png", "a"}}));
    fs::create_directory(temporary() / "md5old");
    EXPECT_EQ(download(sim.config(), "md5old"), 1);
    // An existing folder is taken as already downloaded: no request is sent, the call still
    // returns 1, and the folder is left empty.
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(fs::is_empty(temporary() / "md5old"));
}

TEST_F(PicturesTest, FailedTransfersLeaveNothingSoTheNextOneRetries) {
    PanelConfig absent = panel({});
    // No panel is started at the second address, so the first download cannot connect.
    absent.address = panelAddress(1);
    EXPECT_EQ(download(absent, "md5retry"), 0);
    EXPECT_TRUE(fs::is_empty(temporary()));

    SimulatedPanel& broken = startPanel(panel({{"a.png", std::string(1000, 'a')}}, PanelFault::ShortBody));
    EXPECT_EQ(download(broken.config(), "md5retry"), 0);
    // A body cut short leaves nothing, so the same folder name can be fetched again by the good
    // panel.
    EXPECT_TRUE(fs::is_empty(temporary()));
    broken.stop();

    SimulatedPanel& good = startPanel(panel({{"a.png", "whole"}}));
    EXPECT_EQ(download(good.config(), "md5retry"), 1);
    EXPECT_EQ(readFile(temporary() / "md5retry" / "img" / "a.png"), "whole");
}

TEST_F(PicturesTest, HostileNamesStayInsideImg) {
    SimulatedPanel& sim = startPanel(panel({{"after.png", "after"}}, PanelFault::HostileNames));
    EXPECT_EQ(download(sim.config(), "md5hostile"), 1);
    // The names from the HostileNames fault must produce only these two files in img, and nothing
    // may appear beside the download folder.
    EXPECT_EQ(listFolder(temporary() / "md5hostile" / "img"), (std::vector<std::string>{"after.png", "plain.txt"}));
    EXPECT_EQ(listFolder(temporary()), (std::vector<std::string>{"md5hostile"}));
}

TEST_F(PicturesTest, UnterminatedNameIsNotWritten) {
    SimulatedPanel& sim = startPanel(panel({{std::string(40, 'n'), "long"}, {"ok.png", "ok"}}));
    EXPECT_EQ(download(sim.config(), "md5long"), 1);
    // The 40-character name is skipped, but the download goes on and still returns 1 with the next
    // file.
    EXPECT_EQ(listFolder(temporary() / "md5long" / "img"), (std::vector<std::string>{"ok.png"}));
}

TEST_F(PicturesTest, HostileFolderNamesAreRefused) {
    SimulatedPanel& sim = startPanel(panel({{"a.png", "a"}}));
    for (const char* folder : {"", ".", "..", "../up", "a/b", "..hidden"}) {
        EXPECT_EQ(download(sim.config(), folder), 0) << folder;
    }
    // Every refused name is turned away before any request reaches the panel.
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(fs::is_empty(temporary()));
}

// Reaching the file bound breaks the transfer off: no half set is kept.
TEST_F(PicturesTest, EndlessPicturesAreBounded) {
    SimulatedPanel& sim = startPanel(panel({}, PanelFault::EndlessPictures));
    EXPECT_EQ(download(sim.config(), "md5endless"), 0);
    // Exactly 10000 requests are sent before the download gives up, and the call then returns 0
    // with nothing kept.
    EXPECT_EQ(sim.requests().size(), 10000u);
    EXPECT_TRUE(fs::is_empty(temporary()));
}

TEST_F(PicturesTest, ReceivedFileReplacesStaleBytes) {
    SimulatedPanel& sim = startPanel(panel({{"same.txt", "long old content"}, {"same.txt", "new"}}));
    EXPECT_EQ(download(sim.config(), "md5same"), 1);
    // Without truncation, "new" written over the 16 bytes of "long old content" would read "newg
    // old content".
    EXPECT_EQ(readFile(temporary() / "md5same" / "img" / "same.txt"), "new");
}

// In a process that never called setlocale, names are still UTF-8: two names
// that differ only in Chinese characters are two files, in a Chinese folder.
TEST_F(PicturesTest, ChineseNamesStayApartInTheCLocale) {
    std::setlocale(LC_ALL, "C");
    SimulatedPanel& sim = startPanel(panel({{"图一.png", "1"}, {"图二.png", "2"}}));
    const int result = download(sim.config(), "md5车间");
    // The locale is restored before the checks, so a failed check does not leave later tests in C.
    std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(result, 1);
    const fs::path img = temporary() / "md5车间" / "img";
    EXPECT_EQ(readFile(img / "图一.png"), "1");
    EXPECT_EQ(readFile(img / "图二.png"), "2");
}

// A panel that stops answering is not a panel that has no more pictures: the
// call fails, leaves nothing, and the next call fetches the pictures.
TEST_F(PicturesTest, StalledTransferIsBrokenAndTheNextCallFetchesAgain) {
    const std::vector<PanelPicture> pictures = {{"a.png", "a"}, {"b.png", "b"}, {"c.png", "c"}};
    const std::pair<const char*, PanelFault> cases[] = {{"stall_after_two", PanelFault::StallAfter},
                                                        {"silent", PanelFault::Silent}};
    // Each case uses its own name as the folder, and that folder is removed at the end of the
    // iteration, so the emptiness check in the next iteration holds.
    for (const auto& [name, fault] : cases) {
        SimulatedPanel& stalling = startPanel(panel(pictures, fault));
        EXPECT_EQ(download(stalling.config(), name), 0) << name;
        // A failed download leaves nothing, so the next call for the same folder must fetch again.
        EXPECT_TRUE(fs::is_empty(temporary())) << name << ": nothing left";
        stalling.stop();
        SimulatedPanel& answering = startPanel(panel(pictures));
        EXPECT_EQ(download(answering.config(), name), 1) << name;
        EXPECT_EQ(listFolder(temporary() / name / "img"), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
        answering.stop();
        fs::remove_all(temporary() / name);
    }
}

// Each download decodes through a scratch file of its own: two at once never
// decode each other's pictures.
TEST_F(PicturesTest, ConcurrentSvgDownloadsKeepTheirOwnPictures) {
    constexpr int kPictures = 300;
    // Pictures of some size, so that decoding them takes a while.
    auto svg = [](int panelIndex, int i) {
        return "<svg id='panel" + std::to_string(panelIndex) + "-" + std::to_string(i) + "'>" +
               std::string(16 * 1024, static_cast<char>('a' + panelIndex)) + "</svg>";
    };
    std::vector<PanelConfig> configs;
    for (int p = 0; p < 2; ++p) {
        const fs::path source = temporary() / ("source" + std::to_string(p));
        fs::create_directory(source);
        for (int i = 0; i < kPictures; ++i)
            writeFile(source / ("p" + std::to_string(i) + ".svg"), svg(p, i));
        PanelConfig config = panel({});
        config.address = panelAddress(p);
        config.picturesFolder = source.string();
        // The stored config is copied from the started panel, and the download threads read
        // configs by reference, so the vector is not changed after this loop.
        configs.push_back(startPanel(config).config());
    }
    for (int p = 0; p < 2; ++p)
        fs::remove_all(temporary() / ("source" + std::to_string(p)));
    std::vector<std::future<int>> downloads;
    for (int p = 0; p < 2; ++p)
        downloads.push_back(std::async(
            std::launch::async, [this, &configs, p] { return download(configs[p], "md5panel" + std::to_string(p)); }));
    for (int p = 0; p < 2; ++p) {
        // If this ASSERT returns early, the destructors of the remaining futures from std::async
        // still wait for their downloads to finish.
        ASSERT_EQ(downloads[p].get(), 1);
        int wrong = 0;
        for (int i = 0; i < kPictures; ++i) {
            const fs::path file =
                temporary() / ("md5panel" + std::to_string(p)) / "img" / ("p" + std::to_string(i) + ".svg");
            // Mismatches are counted instead of checked per file, so a mix-up shows as one failure
            // instead of up to 300.
            wrong += readFile(file) != svg(p, i) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << "panel " << p;
    }
}

// A picture far larger than the memory a download may take decodes in chunks:
// under an address-space limit the call neither aborts nor fails.
TEST_F(PicturesTest, BigSvgDecodesUnderAnAddressSpaceLimit) {
    if (kSanitizedBuild)
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    const fs::path source = temporary() / "source";
    fs::create_directory(source);
    // The content is 40 << 20 bytes, 40 MiB, which is far more than the 24 MiB address-space limit
    // below allows to hold at once.
    std::string content(40 << 20, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + i % 23);
    writeFile(source / "huge.svg", content);
    PanelConfig config = panel({});
    config.picturesFolder = source.string();
    SimulatedPanel& sim = startPanel(config);
    fs::remove_all(source);
    EXPECT_EQ(runUnderAddressSpaceLimit(24 << 20, [&] { return download(sim.config(), "md5huge"); }), "returned 1");
    EXPECT_TRUE(readFile(temporary() / "md5huge" / "img" / "huge.svg") == content) << "decoded whole";
}

// Folder names up to the file system's 255 bytes: the staging name stays short.
TEST_F(PicturesTest, LongestFolderNameIsAccepted) {
    SimulatedPanel& sim = startPanel(panel({{"a.png", "a"}}));
    // 255 bytes is the largest name the test expects the file system to accept for one folder.
    const std::string name(255, 'm');
    EXPECT_EQ(download(sim.config(), name), 1);
    EXPECT_EQ(readFile(temporary() / name / "img" / "a.png"), "a");
}

// A temporary directory that others may write to (every user, as /tmp; a
// group; or one owned by another user): downloads live in a folder of the
// user's own, so another user's folder is never a download.
struct SharedTemporary {
    const char* name;
    mode_t mode;
    // When owner is nonzero, the shared folder is given to that uid and gid.
    uid_t owner; // 0: the user running the test
};

// gtest uses this to print the parameter by name in messages, instead of dumping its bytes.
void PrintTo(const SharedTemporary& shared, std::ostream* out) {
    *out << shared.name;
}

class SharedTemporaryTest : public PicturesTest, public ::testing::WithParamInterface<SharedTemporary> {
protected:
    void SetUp() override {
        PicturesTest::SetUp();
        m_shared = temporary() / "shared";
        fs::create_directory(m_shared);
        // chmod sets the exact mode, including the sticky and setgid bits, which create_directory
        // would leave subject to the umask.
        ASSERT_EQ(::chmod(m_shared.c_str(), GetParam().mode), 0);
        if (GetParam().owner != 0) {
            // Handing a folder to another uid needs the privilege to chown, so without it the test
            // stops here.
            ASSERT_EQ(::chown(m_shared.c_str(), GetParam().owner, GetParam().owner), 0);
        }
        ::setenv("TMPDIR", m_shared.c_str(), 1);
    }
    // The user's own folder inside the shared directory is named after the effective uid.
    fs::path own() const { return m_shared / ("orvmonitor-" + std::to_string(::geteuid())); }
    fs::path m_shared;
};

TEST_P(SharedTemporaryTest, DownloadsGoToAPrivateFolderOfTheUser) {
    // Another user made a folder of the name first: it is no download of ours.
    fs::create_directory(m_shared / "md5shared");
    // A same-named folder owned by uid 4321 must be passed over rather than taken as an earlier
    // download.
    ASSERT_EQ(::chown((m_shared / "md5shared").c_str(), 4321, 4321), 0);
    SimulatedPanel& sim = startPanel(panel({{"a.png", "a"}}));
    EXPECT_EQ(download(sim.config(), "md5shared"), 1);
    // Exactly one connection is made, so the foreign folder did not count as already downloaded.
    EXPECT_EQ(sim.connections(), 1);
    EXPECT_EQ(readFile(own() / "md5shared" / "img" / "a.png"), "a");
    // The user's folder must have mode 0700, with no access for group or others.
    EXPECT_EQ(fs::status(own()).permissions() & fs::perms::all, fs::perms::owner_all);
    // The shared directory holds only the foreign folder and the user's own folder.
    EXPECT_EQ(listFolder(m_shared), (std::vector<std::string>{"md5shared", own().filename().string()}));
    std::string folder = "md5shared";
    EXPECT_EQ(PictureFolderPath(&folder), (own() / "md5shared").string()) << "where the viewer must look";
}

TEST_P(SharedTemporaryTest, AForeignOrLinkedUserFolderIsRefused) {
    SimulatedPanel& sim = startPanel(panel({{"a.png", "a"}}));
    const fs::path elsewhere = temporary() / "elsewhere";
    fs::create_directories(elsewhere / "md5x");
    // The user's folder name is made a link to a directory that already holds md5x.
    fs::create_directory_symlink(elsewhere, own());
    EXPECT_EQ(download(sim.config(), "md5x"), 0) << "a link";
    fs::remove(own());
    fs::create_directory(own());
    ASSERT_EQ(::chown(own().c_str(), 4321, 4321), 0);
    EXPECT_EQ(download(sim.config(), "md5x"), 0) << "another user's";
    // Neither refused case opens a connection to the panel.
    EXPECT_EQ(sim.connections(), 0);
}

// The modes are 01777 (writable by all, sticky), 02770 (group-writable, setgid), 0703 (others may
// write) and 0755 owned by uid 4321.
INSTANTIATE_TEST_SUITE_P(Modes, SharedTemporaryTest,
                         ::testing::Values(SharedTemporary{"OpenToAll", 01777, 0},
                                           SharedTemporary{"GroupWritable", 02770, 0},
                                           SharedTemporary{"OthersMayWrite", 0703, 0},
                                           SharedTemporary{"AnotherUsers", 0755, 4321}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
