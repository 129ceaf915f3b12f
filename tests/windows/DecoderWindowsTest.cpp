// The picture decoder takes narrow names as the library gives them: in the ANSI code page on Windows.

#include "WindowsTestFolder.h"

#include <KestrinDecrypt.h>
#include <OrvMonitorDLL.h>

#include <windows.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Both calls below use this same key.
constexpr const char* kKey = "yo_foe_pms_gfb";

// Binary mode with stream iterators returns every byte, including \0, \r and ^Z, unchanged.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes that text mode would change (\n, \r\n, ^Z) must come back as they were.
TEST(DecoderWindowsTest, PictureWithANameOfTheCodePageRoundTripsByteForByte) {
    WindowsTestFolder folder;
    // The name must be one the current ANSI code page can hold: Chinese under 936, Latin letters
    // with € otherwise.
    const std::u16string name = ::GetACP() == 936 ? u"画面一" : u"Bild für €";
    // Copying the char16_t units into a wstring works because wchar_t holds UTF-16 on Windows.
    const fs::path plainFile = folder.path() / (std::wstring(name.begin(), name.end()) + L".svg");
    // The length is given explicitly so the embedded \0 and the bytes after it are part of the
    // content.
    const std::string content = std::string("<svg>\n\r\n\x1A\0tail", 16);
    std::ofstream(plainFile, std::ios::binary) << content;
    const std::string plain = FileLayer::narrowFromPath(plainFile);
    const std::string encoded = plain + ".enc";
    const std::string decoded = plain + ".dec";
    ASSERT_EQ(DES_EncodeVector(plain.c_str(), kKey, encoded.c_str()), 1);
    // This call reads the encoded file and must write the original bytes to the .dec file.
    ASSERT_EQ(DES_EncryptVector(encoded.c_str(), kKey, decoded.c_str()), 1);
    EXPECT_EQ(readBytes(FileLayer::pathFromNarrow(decoded)), content);
}

TEST(DecoderWindowsTest, MissingOrForeignFilesWriteNothing) {
    WindowsTestFolder folder;
    const std::string missing = FileLayer::narrowFromPath(folder.path() / L"missing.svg");
    const std::string target = FileLayer::narrowFromPath(folder.path() / L"target.svg");
    // A missing source gives 0.
    EXPECT_EQ(DES_EncryptVector(missing.c_str(), kKey, target.c_str()), 0);
    const fs::path foreign = folder.path() / L"foreign.svg";
    std::ofstream(foreign, std::ios::binary) << "not an encoded picture at all";
    // Content that is not an encoded picture also gives 0, and neither failure may create the
    // target.
    EXPECT_EQ(DES_EncryptVector(FileLayer::narrowFromPath(foreign).c_str(), kKey, target.c_str()), 0);
    EXPECT_FALSE(fs::exists(FileLayer::pathFromNarrow(target)));
}

} // namespace
