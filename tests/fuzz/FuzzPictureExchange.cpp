// A whole picture download from a panel whose every byte comes from the
// fuzzer: headers, names, contents, and how it ends (a close, or a time-out).
// Checked: the result is 0 or 1; 1 leaves exactly the download folder, 0
// leaves nothing at all; nothing is ever written outside the download folder.
#include <PictureStaging.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// A link that answers every request with the next bytes of the input. The
// first byte says how the input ends: even, the panel closes; odd, it stops
// answering until the deadline.
class BufferLink {
public:
    BufferLink(const std::uint8_t* data, std::size_t size)
        : m_data(data), m_size(size), m_endsInTimeOut(size > 0 && (data[0] & 1) != 0), m_position(size > 0 ? 1 : 0) {}
    bool sendAll(const void*, std::size_t) { return m_position < m_size || !m_endsInTimeOut; }
    void setDeadline(SocketLayer::Clock::time_point) {}
    long receiveSome(void* target, std::size_t size) {
        if (m_position == m_size)
            return m_endsInTimeOut ? -1 : 0;
        std::size_t n = std::min(size, m_size - m_position);
        std::memcpy(target, m_data + m_position, n);
        m_position += n;
        return static_cast<long>(n);
    }
    std::size_t receiveExactly(void* target, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            long n = receiveSome(static_cast<std::uint8_t*>(target) + done, size - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    bool m_endsInTimeOut;
    std::size_t m_position;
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
