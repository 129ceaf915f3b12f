// A list file anyone may edit: load it, save it back, load and save again.
// Checked: a save succeeds, its output stays in proportion to its input, and
// after one save the records no longer change. An input whose first byte has
// the top bit set is wrapped in as many levels of unknown elements as its next
// two bytes say, so the fuzzer reaches deep nesting in short inputs.
#include <OrvMonitorDLL.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

std::string listFileOf(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (size < 3 || (data[0] & 0x80) == 0)
        return input;
    const std::size_t depth = (static_cast<std::size_t>(data[1]) << 8 | data[2]) % 40000;
    std::string text = "<MonitorSet>";
    for (std::size_t i = 0; i < depth; ++i)
        text += "<n>";
    text += input.substr(3);
    for (std::size_t i = 0; i < depth; ++i)
        text += "</n>";
    return text + "</MonitorSet>";
}

bool sameRecords(const std::list<HMIInfo>& a, const std::list<HMIInfo>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const HMIInfo& x, const HMIInfo& y) {
        return x.IPAddr == y.IPAddr && x.Remarks == y.Remarks && x.MachineCode == y.MachineCode &&
               x.MD5Value == y.MD5Value;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
    (void)locale;
    static const std::string folder = [] {
        char pattern[] = "/tmp/orv-fuzz-list-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    std::string path = folder + "/HMIInfo.xml";
    const std::string text = listFileOf(data, size);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::list<HMIInfo> loaded;
    const int readable = LoadHMIInfoFromXml(&path, loaded);
    if (!readable && !loaded.empty())
        std::abort();
    if (SaveHMIInfoToXml(&path, loaded) != 1)
        std::abort();
    std::error_code error;
    if (std::filesystem::file_size(path, error) > 16 * text.size() + 4096)
        std::abort(); // the output grew out of proportion
    std::list<HMIInfo> saved;
    if (LoadHMIInfoFromXml(&path, saved) != 1 || saved.size() != loaded.size())
        std::abort();
    std::list<HMIInfo> again;
    if (SaveHMIInfoToXml(&path, saved) != 1 || LoadHMIInfoFromXml(&path, again) != 1 || !sameRecords(saved, again))
        std::abort();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != "HMIInfo.xml")
            std::filesystem::remove(entry.path(), error);
    return 0;
}
