// Picture download into the temporary directory.

#include "PanelTestSupport.h"

#include <KestrinDecrypt.h>
#include <OrvMonitorDLL.h>

#include <clocale>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> listFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PicturesTest : public PanelTest {
protected:
    int download(const PanelConfig& config, std::string folder) {
        std::string address = config.address;
        return SavePicToFolder(&address, &folder);
    }
    PanelConfig panel(std::vector<PanelPicture> pictures, PanelFault fault = PanelFault::None) {
        PanelConfig config;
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
    ASSERT_EQ(log.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(log[i].cmdParam, i + 1);
    EXPECT_EQ(listFolder(temporary()), (std::vector<std::string>{"md5a"})) << "no staging folder left";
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
    SimulatedPanel& sim = startPanel(config);
    EXPECT_EQ(download(sim.config(), "md5svg"), 1);
    const fs::path img = temporary() / "md5svg" / "img";
    EXPECT_EQ(readFile(img / "logo.svg"), "<svg xmlns='http://www.w3.org/2000/svg'/>");
    EXPECT_EQ(readFile(img / "bad.svg"), "not encoded");
    EXPECT_EQ(readFile(img / "upper.SVG"), "caps");
}

TEST_F(PicturesTest, ExistingFolderIsNotFetchedAgain) {
    SimulatedPanel& sim = startPanel(panel({{"a.png", "a"}}));
    fs::create_directory(temporary() / "md5old");
    EXPECT_EQ(download(sim.config(), "md5old"), 1);
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(fs::is_empty(temporary() / "md5old"));
}

TEST_F(PicturesTest, FailedTransfersLeaveNothingSoTheNextOneRetries) {
    PanelConfig absent = panel({});
    absent.address = panelAddress(1);
    EXPECT_EQ(download(absent, "md5retry"), 0);
    EXPECT_TRUE(fs::is_empty(temporary()));

    SimulatedPanel& broken = startPanel(panel({{"a.png", std::string(1000, 'a')}}, PanelFault::ShortBody));
    EXPECT_EQ(download(broken.config(), "md5retry"), 0);
    EXPECT_TRUE(fs::is_empty(temporary()));
    broken.stop();

    SimulatedPanel& good = startPanel(panel({{"a.png", "whole"}}));
    EXPECT_EQ(download(good.config(), "md5retry"), 1);
    EXPECT_EQ(readFile(temporary() / "md5retry" / "img" / "a.png"), "whole");
}

TEST_F(PicturesTest, HostileNamesStayInsideImg) {
    SimulatedPanel& sim = startPanel(panel({{"after.png", "after"}}, PanelFault::HostileNames));
    EXPECT_EQ(download(sim.config(), "md5hostile"), 1);
    EXPECT_EQ(listFolder(temporary() / "md5hostile" / "img"), (std::vector<std::string>{"after.png", "plain.txt"}));
    EXPECT_EQ(listFolder(temporary()), (std::vector<std::string>{"md5hostile"}));
}

TEST_F(PicturesTest, UnterminatedNameIsNotWritten) {
    SimulatedPanel& sim = startPanel(panel({{std::string(40, 'n'), "long"}, {"ok.png", "ok"}}));
    EXPECT_EQ(download(sim.config(), "md5long"), 1);
    EXPECT_EQ(listFolder(temporary() / "md5long" / "img"), (std::vector<std::string>{"ok.png"}));
}

TEST_F(PicturesTest, HostileFolderNamesAreRefused) {
    SimulatedPanel& sim = startPanel(panel({{"a.png", "a"}}));
    for (const char* folder : {"", ".", "..", "../up", "a/b", "..hidden"}) {
        EXPECT_EQ(download(sim.config(), folder), 0) << folder;
    }
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(fs::is_empty(temporary()));
}

TEST_F(PicturesTest, EndlessPicturesAreBounded) {
    SimulatedPanel& sim = startPanel(panel({}, PanelFault::EndlessPictures));
    EXPECT_EQ(download(sim.config(), "md5endless"), 1);
    EXPECT_EQ(listFolder(temporary() / "md5endless" / "img").size(), 10000u);
}

TEST_F(PicturesTest, ReceivedFileReplacesStaleBytes) {
    SimulatedPanel& sim = startPanel(panel({{"same.txt", "long old content"}, {"same.txt", "new"}}));
    EXPECT_EQ(download(sim.config(), "md5same"), 1);
    EXPECT_EQ(readFile(temporary() / "md5same" / "img" / "same.txt"), "new");
}

// In a process that never called setlocale, names are still UTF-8: two names
// that differ only in Chinese characters are two files, in a Chinese folder.
TEST_F(PicturesTest, ChineseNamesStayApartInTheCLocale) {
    std::setlocale(LC_ALL, "C");
    SimulatedPanel& sim = startPanel(panel({{"图一.png", "1"}, {"图二.png", "2"}}));
    const int result = download(sim.config(), "md5车间");
    std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(result, 1);
    const fs::path img = temporary() / "md5车间" / "img";
    EXPECT_EQ(readFile(img / "图一.png"), "1");
    EXPECT_EQ(readFile(img / "图二.png"), "2");
}

} // namespace
