// A whole picture download from a panel whose every byte comes from the
// fuzzer: headers, names, contents, and how it ends (a close, or a time-out).
// Checked: the result is 0 or 1; 1 leaves exactly the download folder, 0
// leaves nothing at all; nothing is ever written outside the download folder.
#include "BufferLink.h"

#include <PictureStaging.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
    (void)locale;
    namespace fs = std::filesystem;
    static const fs::path root = [] {
        char pattern[] = "/tmp/orv-fuzz-pictures-XXXXXX";
        return fs::path(::mkdtemp(pattern));
    }();
    const fs::path download = root / "download";
    int result = -1;
    {
        std::optional<PictureStaging> staging = PictureStaging::create(root);
        if (!staging)
            std::abort();
        BufferLink link(data, size);
        result = staging->fetch(link, download, SocketLayer::CancelTicket());
    }
    if (result != 0 && result != 1)
        std::abort();
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        const bool inDownload = path == download || path == download / "img" || path.parent_path() == download / "img";
        if (result == 0 || !inDownload)
            std::abort(); // a failed download leaves nothing; a finished one only its folder
    }
    if (result == 1 && !fs::is_directory(download))
        std::abort();
    fs::remove_all(download);
    return 0;
}
