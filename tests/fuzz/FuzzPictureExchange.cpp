// A whole picture exchange with a panel whose every byte comes from the fuzzer:
// headers, names, contents and the end. Nothing may be written outside the
// image folder.
#include <PictureTransfer.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// A link that answers every request with the next bytes of the input.
class BufferLink {
public:
    BufferLink(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool sendAll(const void*, std::size_t) { return true; }
    long receiveSome(void* target, std::size_t size) {
        std::size_t n = std::min(size, m_size - m_position);
        std::memcpy(target, m_data + m_position, n);
        m_position += n;
        return static_cast<long>(n);
    }
    std::size_t receiveExactly(void* target, std::size_t size) {
        return static_cast<std::size_t>(receiveSome(target, size));
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
    (void)locale;
    namespace fs = std::filesystem;
    static const fs::path root = [] {
        char pattern[] = "/tmp/orv-fuzz-pictures-XXXXXX";
        return fs::path(::mkdtemp(pattern));
    }();
    const fs::path images = root / "download" / "img";
    fs::create_directories(images);
    BufferLink link(data, size);
    PictureTransfer<BufferLink>(link, images).run();
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        if (path != root / "download" && path != images && path.parent_path() != images)
            std::abort();
    }
    fs::remove_all(root / "download");
    return 0;
}
