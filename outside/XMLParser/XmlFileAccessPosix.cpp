#include "XmlFileAccess.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace XmlFileAccess {

namespace {

// Writes straight to the file, remembering whether every write succeeded.
class FileWriter final : public pugi::xml_writer {
public:
    explicit FileWriter(int fd) : m_fd(fd) {}
    bool failed() const { return m_failed; }

    void write(const void* data, size_t size) override {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0 && !m_failed) {
            ssize_t n = ::write(m_fd, bytes, size);
            if (n < 0 && errno == EINTR)
                continue;
            m_failed = n <= 0;
            bytes += n > 0 ? n : 0;
            size -= n > 0 ? static_cast<size_t>(n) : 0;
        }
    }

private:
    int m_fd;
    bool m_failed = false;
};

mode_t modeForNewFile(const std::filesystem::path& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0)
        return existing.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A list reached through a link is replaced where it really lives.
std::filesystem::path resolvedTarget(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target;
}

} // namespace

pugi::xml_parse_result load(pugi::xml_document& document, const std::filesystem::path& path, unsigned options) {
    // Only a regular file is read: pugixml takes a directory's size as a huge length to allocate, and a FIFO
    // would hold the read until somebody writes.
    struct stat file {};
    if (::stat(path.c_str(), &file) == 0 && !S_ISREG(file.st_mode)) {
        pugi::xml_parse_result unreadable;
        unreadable.status = pugi::status_io_error;
        return unreadable;
    }
    return document.load_file(path.c_str(), options);
}

bool replace(const std::filesystem::path& path, const pugi::xml_document& document, unsigned flags) {
    const std::filesystem::path target = resolvedTarget(path);
    std::string temporary = (target.parent_path() / ".orvsave-XXXXXX").string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    FileWriter writer(fd);
    bool written = ::fchmod(fd, modeForNewFile(target)) == 0;
    if (written) {
        document.save(writer, "\t", flags, pugi::encoding_utf8);
        written = !writer.failed() && ::fsync(fd) == 0;
    }
    written = (::close(fd) == 0) && written;
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace XmlFileAccess
