/*
 * Saving a list of HMIInfo records to an XML file and loading it back are checked here, using a
 * fixture that gives each test a fresh folder under /tmp and a path inside it where no file exists
 * yet. A test sets up a file as raw text with write() and checks what a save put on disk by
 * reading raw bytes with read(). load() wraps the loader and can also hand back its return code.
 * Saves and loads that could hang or need a memory bound run in a forked child. Two parameterized
 * suites repeat one check over kinds of file system node and over locales.
 */
#include "AddressSpaceLimit.h"

#include <OrvMonitorDLL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ListFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts in a UTF-8 locale, because the locale suite below changes the process
        // locale.
        std::setlocale(LC_ALL, "C.UTF-8");
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/orv-listfile-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        // No file exists at this path yet; each test creates it either with write() or with a
        // save.
        m_path = (m_folder / "HMIInfo.xml").string();
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // The temporary stream is flushed and closed at the end of the statement, so a load on the
    // next line sees every byte of the text.
    void write(const std::string& text) const { std::ofstream(m_path, std::ios::binary) << text; }
    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // LoadHMIInfoFromXml appends to the list it is given; here that list starts empty.
    std::list<HMIInfo> load(int* result = nullptr) {
        std::list<HMIInfo> list;
        int r = LoadHMIInfoFromXml(&m_path, list);
        if (result)
            *result = r;
        return list;
    }

    fs::path m_folder;
    std::string m_path;
};

// The four-iterator std::equal returns false when the lengths differ, so a lost or extra record
// fails the comparison just as a changed field does.
bool sameRecords(const std::list<HMIInfo>& a, const std::list<HMIInfo>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const HMIInfo& x, const HMIInfo& y) {
        return x.IPAddr == y.IPAddr && x.MachineCode == y.MachineCode && x.MD5Value == y.MD5Value &&
               x.Remarks == y.Remarks;
    });
}

TEST_F(ListFileTest, RoundTripKeepsRecordsInOrder) {
    // Fields are given in the order IPAddr, MachineCode, MD5Value, Remarks. The addresses are not
    // in order, so a save that sorted them would fail. The last remark holds all five characters
    // that XML must escape.
    std::list<HMIInfo> saved = {
        {"10.0.0.3", "MC3", "md5c", "三号机 line"}, {"10.0.0.1", "", "", ""}, {"10.0.0.2", "MC2", "md5b", "<&\"'>"}};
    EXPECT_EQ(SaveHMIInfoToXml(&m_path, saved), 1);
    int result = 0;
    EXPECT_TRUE(sameRecords(load(&result), saved));
    EXPECT_EQ(result, 1);
}

TEST_F(ListFileTest, NewFileOfEmptyListHasOnlyTheRoot) {
    std::list<HMIInfo> empty;
    EXPECT_EQ(SaveHMIInfoToXml(&m_path, empty), 1);
    std::string text = read(m_path);
    EXPECT_NE(text.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), std::string::npos);
    EXPECT_NE(text.find("<MonitorSet filever=\"1.0\""), std::string::npos);
    // No HmiSet text may appear anywhere, not even an empty element.
    EXPECT_EQ(text.find("HmiSet"), std::string::npos);
    int result = 0;
    EXPECT_TRUE(load(&result).empty());
    EXPECT_EQ(result, 1);
}

TEST_F(ListFileTest, WritesAttributesInTheirOrder) {
    // The literal fixes both the attribute order (Remarks, IPAddr, MD5Value, MachineCode) and the
    // space before "/>", so any change to the writer's layout breaks this test.
    std::list<HMIInfo> one = {{"10.0.0.9", "MC", "MD5", "R"}};
    SaveHMIInfoToXml(&m_path, one);
    EXPECT_NE(read(m_path).find(R"(<HmiSet Remarks="R" IPAddr="10.0.0.9" MD5Value="MD5" MachineCode="MC" />)"),
              std::string::npos)
        << read(m_path);
}

TEST_F(ListFileTest, MissingAttributesLoadEmpty) {
    write(
        R"(<?xml version="1.0" encoding="UTF-8"?><MonitorSet><HmiSet IPAddr="1.2.3.4" Remarks="r"/><HmiSet/></MonitorSet>)");
    std::list<HMIInfo> list = load();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().IPAddr, "1.2.3.4");
    EXPECT_EQ(list.front().Remarks, "r");
    EXPECT_EQ(list.front().MachineCode, "");
    EXPECT_EQ(list.back().IPAddr, "");
}

TEST_F(ListFileTest, SaveKeepsUnknownContent) {
    write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- operator notes -->\n<MonitorSet filever=\"0.9\" site=\"A\">"
          "<Other keep=\"yes\"/><HmiSet IPAddr=\"1.1.1.1\" extra=\"x\"/><Nested><HmiSet IPAddr=\"9.9.9.9\"/></Nested>"
          "</MonitorSet>");
    std::list<HMIInfo> list = {{"2.2.2.2", "", "", "new"}};
    SaveHMIInfoToXml(&m_path, list);
    std::string text = read(m_path);
    // The comment before the root must survive, and so must the root's own attributes: filever
    // stays "0.9" rather than becoming the "1.0" that a new file gets.
    for (const char* kept : {"<!-- operator notes -->", "filever=\"0.9\"", "site=\"A\"", "<Other keep=\"yes\"",
                             "IPAddr=\"9.9.9.9\"", "IPAddr=\"2.2.2.2\""})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
    // The old top-level record is replaced by the new one, not kept beside it.
    EXPECT_EQ(text.find("1.1.1.1"), std::string::npos);
    // An HmiSet under another element is kept on save, but only direct children of the root are
    // loaded as records.
    EXPECT_EQ(load().size(), 1u) << "nested HmiSet elements are not records";
}

TEST_F(ListFileTest, LoadAppendsToTheList) {
    std::list<HMIInfo> saved = {{"1.1.1.1", "", "", "a"}, {"2.2.2.2", "", "", "b"}};
    SaveHMIInfoToXml(&m_path, saved);
    std::list<HMIInfo> list = {{"0.0.0.0", "", "", "before"}};
    LoadHMIInfoFromXml(&m_path, list);
    LoadHMIInfoFromXml(&m_path, list);
    // One record from before, plus two from each of the two loads, gives 5.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.front().Remarks, "before");
    EXPECT_EQ(list.back().Remarks, "b");
}

TEST_F(ListFileTest, UnreadableFilesLoadNothing) {
    // The four texts are an empty file, an unclosed element, a wrong root element and text that is
    // not XML. A wrong root counts as unreadable just as broken syntax does.
    for (const char* text :
         {"", "<MonitorSet><HmiSet IPAddr=\"1.1.1.1\"></MonitorSet>", "<Other><HmiSet/></Other>", "not xml at all"}) {
        write(text);
        std::list<HMIInfo> list = {{"keep", "", "", ""}};
        EXPECT_EQ(LoadHMIInfoFromXml(&m_path, list), 0) << text;
        // A failed load leaves the list exactly as it was, with the single "keep" record.
        EXPECT_EQ(list.size(), 1u) << text;
    }
    // With no file at all the list stays empty; the return code is not checked for this case.
    fs::remove(m_path);
    EXPECT_EQ(load().size(), 0u);
}

// The call's result from a child process, or -1 when it died and -2 when it did not end within the bound, so a
// call that hangs or aborts shows as a failure instead of holding the tests.
int inChildWithin(std::chrono::seconds bound, const std::function<int()>& call) {
    const pid_t child = ::fork();
    // _exit skips atexit handlers and static destructors, so the child does not run the test
    // framework's teardown. Only the low 8 bits of the result reach the parent, so the call should
    // return a value from 0 to 255: a -1 would read back as 255.
    if (child == 0)
        ::_exit(call());
    const auto end = std::chrono::steady_clock::now() + bound;
    // The child is polled every 10 ms with WNOHANG instead of a blocking wait, so the bound can be
    // enforced.
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -2;
}

// A list name that is a folder or a FIFO: nothing is read from it (a folder's size is no length to read, and a
// FIFO would hold the call until somebody writes) and a save fails without replacing it.
class NotARegularFileTest : public ListFileTest, public ::testing::WithParamInterface<fs::file_type> {};

TEST_P(NotARegularFileTest, IsNeitherReadNorReplaced) {
    // The node at the list path is either a directory or a FIFO with mode 0600, created before any
    // call.
    if (GetParam() == fs::file_type::directory)
        ASSERT_TRUE(fs::create_directory(m_path));
    else
        ASSERT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
    const auto loadsNothing = [this] {
        std::list<HMIInfo> list;
        // The outcome is mapped to 0 or 1 so that it survives as an exit status.
        return LoadHMIInfoFromXml(&m_path, list) == 0 && list.empty() ? 0 : 1;
    };
    const auto saves = [this] {
        std::list<HMIInfo> list = {{"2.2.2.2", "", "", ""}};
        return SaveHMIInfoToXml(&m_path, list);
    };
    EXPECT_EQ(inChildWithin(std::chrono::seconds(10), loadsNothing), 0);
    EXPECT_EQ(inChildWithin(std::chrono::seconds(10), saves), 0);
    // symlink_status is used so that a node swapped for a link or a regular file would show as a
    // different type.
    EXPECT_EQ(fs::symlink_status(m_path).type(), GetParam());
    // The node must be the only entry in the folder: no .bad copy and no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1) << "nothing beside it";
}

// Test names may hold only letters, digits and underscores, so each file type is given a plain
// word as its name.
INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFileTest, ::testing::Values(fs::file_type::directory, fs::file_type::fifo),
                         [](const auto& info) { return info.param == fs::file_type::directory ? "folder" : "fifo"; });

TEST_F(ListFileTest, SaveOverUnparsableFileKeepsNumberedCopies) {
    // The first text is unclosed. The second is well formed but has the wrong root, and it is
    // still treated as a file to set aside.
    const std::string first = "<MonitorSet><HmiSet IPAddr=\"1.1.1.1\"";
    const std::string second = "<Other/>";
    std::list<HMIInfo> list = {{"3.3.3.3", "", "", ""}};
    write(first);
    EXPECT_EQ(SaveHMIInfoToXml(&m_path, list), 1);
    write(second);
    EXPECT_EQ(SaveHMIInfoToXml(&m_path, list), 1);
    // The first bad file took the name .bad, so the second one goes to .bad.1.
    EXPECT_EQ(read(m_path + ".bad"), first);
    EXPECT_EQ(read(m_path + ".bad.1"), second);
    // After the second save, the list file holds the newly saved list.
    EXPECT_EQ(load().size(), 1u);
}

TEST_F(ListFileTest, FailedSaveLeavesTheOldFileWhole) {
    std::list<HMIInfo> old = {{"1.1.1.1", "", "", "old"}};
    SaveHMIInfoToXml(&m_path, old);
    const std::string before = read(m_path);
    // A file size limit makes the write fail part-way, as a full disk would.
    std::list<HMIInfo> changed(50, HMIInfo{"2.2.2.2", "machine", "md5", "a longer remark"});
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. Ignoring it makes the write that crosses the limit fail
    // with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so putting the saved values back needs no privilege.
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    int result = SaveHMIInfoToXml(&m_path, changed);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result, 0);
    // The old file must be unchanged byte for byte.
    EXPECT_EQ(read(m_path), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1) << "no temporary left";
}

TEST_F(ListFileTest, SaveIntoMissingFolderFailsAndWritesNothing) {
    // The parent folder "absent" does not exist.
    std::string path = (m_folder / "absent" / "HMIInfo.xml").string();
    std::list<HMIInfo> list = {{"2.2.2.2", "", "", ""}};
    EXPECT_EQ(SaveHMIInfoToXml(&path, list), 0);
    EXPECT_FALSE(fs::exists(path));
    // m_folder stays empty, so nothing was created next to the missing folder either.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 0);
}

// Deeply nested content that is not ours: the save keeps it, stays about the
// size of its input, and needs little memory (it runs in a child under an
// address-space limit, so an abort or an exception shows as its exit).
TEST_F(ListFileTest, DeeplyNestedContentSavesInProportionUnderAMemoryLimit) {
    if (kSanitizedBuild)
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    // Each level adds 3 bytes to open and 4 to close. With 30000 levels the input is about 210 KB,
    // so the bound checked below is about 840 KB.
    constexpr int kDepth = 30000;
    std::string text = "<?xml version=\"1.0\"?><MonitorSet><HmiSet IPAddr=\"1.1.1.1\"/>";
    for (int i = 0; i < kDepth; ++i)
        text += "<n>";
    for (int i = 0; i < kDepth; ++i)
        text += "</n>";
    text += "</MonitorSet>";
    write(text);
    std::list<HMIInfo> list = {{"2.2.2.2", "MC", "md5", "two"}, {"3.3.3.3", "", "", "three"}};
    // The limit is 64 << 20 bytes, that is 64 MiB. The helper's outcome is compared as text, so an
    // abort or a different return value gives another string.
    EXPECT_EQ(runUnderAddressSpaceLimit(64 << 20, [&] { return SaveHMIInfoToXml(&m_path, list); }), "returned 1");
    const std::string saved = read(m_path);
    EXPECT_LT(saved.size(), 4 * text.size()) << "output in proportion to the input";
    std::list<HMIInfo> loaded = load();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded.back().Remarks, "three");
    std::size_t nested = 0;
    for (std::size_t at = saved.find("<n>"); at != std::string::npos; at = saved.find("<n>", at + 1))
        ++nested;
    // 30000 levels minus the innermost one gives 29999 matches of "<n>".
    EXPECT_EQ(nested, static_cast<std::size_t>(kDepth - 1)) << "kept (the innermost one is written empty)";
}

// Only well-formed XML 1.0 is written: characters XML cannot hold are dropped,
// tab, line feed and carriage return survive.
TEST_F(ListFileTest, ControlCharactersAreDroppedAndTheFileStaysWellFormed) {
    // The first literal is split in two because a \x escape takes every hex digit that follows it:
    // "\x01b" would be the single character 0x1B. The pairs expect characters below 0x20 other
    // than tab, LF and CR to be removed; 0x7F is kept.
    const std::pair<std::string, std::string> remarks[] = {{"a\x01"
                                                            "b",
                                                            "ab"},
                                                           {"\x1F\x0B\x0C", ""},
                                                           {"nul\x7F del", "nul\x7F del"},
                                                           {"x\xEF\xBF\xBFy", "xy"},
                                                           {"tab\tline\nret\r", "tab\tline\nret\r"},
                                                           {"三\x02号", "三号"}};
    std::list<HMIInfo> list;
    for (const auto& [remark, kept] : remarks)
        list.push_back({"1.1.1.1", "", "", remark});
    ASSERT_EQ(SaveHMIInfoToXml(&m_path, list), 1);
    const std::string saved = read(m_path);
    // Every code below 0x20 except tab, LF and CR must be absent both as a raw byte and as a
    // decimal character reference, with or without a leading zero.
    for (int c = 0; c < 0x20; ++c) {
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        EXPECT_EQ(saved.find(static_cast<char>(c)), std::string::npos) << "raw control " << c;
        EXPECT_EQ(saved.find("&#" + std::to_string(c) + ";"), std::string::npos) << "reference " << c;
        EXPECT_EQ(saved.find("&#0" + std::to_string(c) + ";"), std::string::npos) << "reference " << c;
    }
    std::list<HMIInfo> loaded = load();
    // Even a remark made only of dropped characters stays as a record with an empty remark.
    ASSERT_EQ(loaded.size(), std::size(remarks));
    auto record = loaded.begin();
    for (const auto& [remark, kept] : remarks)
        EXPECT_EQ((record++)->Remarks, kept) << remark;
}

// A list reached through a link: the link stays, its target gets the new
// list, atomically in its own folder and with its permissions.
TEST_F(ListFileTest, SymlinkedListUpdatesItsTarget) {
    const fs::path elsewhere = m_folder / "real";
    fs::create_directory(elsewhere);
    const fs::path target = elsewhere / "list.xml";
    std::string targetPath = target.string();
    std::list<HMIInfo> old = {{"1.1.1.1", "", "", "old"}};
    ASSERT_EQ(SaveHMIInfoToXml(&targetPath, old), 1);
    // The target is given mode 0640 so the test can check that a save keeps the permissions
    // instead of resetting them.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(target, m_path);
    std::list<HMIInfo> changed = {{"2.2.2.2", "", "", "new"}};
    EXPECT_EQ(SaveHMIInfoToXml(&m_path, changed), 1);
    // The link itself must still be a link, not a regular file written in its place.
    EXPECT_TRUE(fs::is_symlink(m_path));
    std::list<HMIInfo> atTarget;
    LoadHMIInfoFromXml(&targetPath, atTarget);
    ASSERT_EQ(atTarget.size(), 1u);
    EXPECT_EQ(atTarget.front().Remarks, "new");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The target's folder holds only the list, so any temporary file made beside the target was
    // renamed or removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1) << "no temporary left";
}

// Once every copy name is taken, the oldest copy makes room.
TEST_F(ListFileTest, BadCopiesRotate) {
    const std::string first = m_path + ".bad";
    std::ofstream(first) << "oldest";
    // Together with .bad, the names .bad.1 to .bad.99 make 100 copy names, all of them taken.
    for (int n = 1; n < 100; ++n)
        std::ofstream(m_path + ".bad." + std::to_string(n)) << "copy " << n;
    // All copies were written within moments of each other; moving .bad back an hour makes it the
    // oldest without doubt.
    fs::last_write_time(first, fs::last_write_time(first) - std::chrono::hours(1));
    write("<MonitorSet><broken");
    std::list<HMIInfo> list = {{"4.4.4.4", "", "", ""}};
    EXPECT_EQ(SaveHMIInfoToXml(&m_path, list), 1);
    // The oldest copy, .bad, now holds the broken text, while .bad.99 keeps its own content.
    EXPECT_EQ(read(first), "<MonitorSet><broken");
    EXPECT_EQ(read(m_path + ".bad.99"), "copy 99");
    EXPECT_EQ(load().size(), 1u);
}

// Narrow text is UTF-8 whatever the locale: a process that never called
// setlocale (C), or whose locale is missing or another encoding, keeps every
// Chinese remark, and a folder named in Chinese is the folder it names.
class ListFileLocaleTest : public ListFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ListFileLocaleTest, ChineseRemarksAndFolderSurviveARoundTrip) {
    // A locale that is not installed leaves the process in C, as at start.
    std::setlocale(LC_ALL, "C");
    const bool localeExists = std::setlocale(LC_ALL, GetParam()) != nullptr;
    // "xx_YY.UTF-8" is expected to be missing and so runs in C. Only a missing GB18030 locale
    // makes the test skip.
    if (!localeExists && std::string(GetParam()) == "zh_CN.GB18030")
        GTEST_SKIP() << "no GB locale on this machine (tools/install-deps.sh makes one)";
    const fs::path folder = m_folder / "车间";
    fs::create_directory(folder);
    std::string path = (folder / "HMIInfo.xml").string();
    // The emoji takes four bytes in UTF-8, and the remark with ä mixes two-byte and three-byte
    // characters.
    std::list<HMIInfo> saved = {{"1.1.1.1", "机器", "md5", "三号机 ä"}, {"1.1.1.2", "", "", "😀"}};
    const int result = SaveHMIInfoToXml(&path, saved);
    std::list<HMIInfo> loaded;
    const int loadResult = LoadHMIInfoFromXml(&path, loaded);
    // The locale is put back straight after the two calls, so the checks and later tests run in
    // C.UTF-8.
    std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(loadResult, 1);
    EXPECT_TRUE(sameRecords(loaded, saved)) << (loaded.empty() ? "" : loaded.front().Remarks);
    // The source is UTF-8, so finding these exact bytes shows the file holds UTF-8 whatever the
    // locale was.
    EXPECT_NE(read(folder / "HMIInfo.xml").find("三号机 ä"), std::string::npos) << "UTF-8 on disk";
    // Only the Chinese-named folder exists, so no folder was created under a differently encoded
    // name.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1) << "no other file";
}

INSTANTIATE_TEST_SUITE_P(Locales, ListFileLocaleTest,
                         ::testing::Values("C", "POSIX", "xx_YY.UTF-8", "zh_CN.GB18030", "C.UTF-8"),
                         [](const auto& info) {
                             // Every character that is not a letter or digit becomes '_', so
                             // "zh_CN.GB18030" becomes "zh_CN_GB18030".
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

} // namespace
