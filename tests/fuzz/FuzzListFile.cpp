// A list file anyone may edit: load it, save it back, load the saved one.
#include <OrvMonitorDLL.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
    (void)locale;
    static const std::string folder = [] {
        char pattern[] = "/tmp/orv-fuzz-list-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    std::string path = folder + "/HMIInfo.xml";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
    std::list<HMIInfo> loaded;
    const int readable = LoadHMIInfoFromXml(&path, loaded);
    if (!readable && !loaded.empty())
        std::abort();
    if (SaveHMIInfoToXml(&path, loaded) != 1)
        std::abort();
    std::list<HMIInfo> again;
    if (LoadHMIInfoFromXml(&path, again) != 1 || again.size() != loaded.size())
        std::abort();
    auto a = loaded.begin();
    for (auto b = again.begin(); b != again.end(); ++a, ++b) {
        if (a->IPAddr != b->IPAddr || a->Remarks != b->Remarks || a->MachineCode != b->MachineCode ||
            a->MD5Value != b->MD5Value)
            std::abort();
    }
    std::remove((path + ".bad").c_str());
    for (int n = 1; n < 1000; ++n)
        if (std::remove((path + ".bad." + std::to_string(n)).c_str()) != 0)
            break;
    return 0;
}
