/*
 * Owns a staging folder for a picture download: create makes a fresh folder in the cache with an
 * img folder inside, decodeSvgPictures rewrites staged SVG files in place, and commit renames the
 * whole folder to the target. Until a commit clears it, the destructor removes the folder, so a
 * failed or abandoned staging leaves nothing behind.
 */
#include "PictureStaging.h"

#include "FileLayer.h"

#include <KestrinDecrypt.h>

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr const char* kPictureKey = "yo_foe_pms_gfb";
constexpr const char* kScratchName = "decoded";

// Lets a cancel end the decoding of a large picture too.
int notCancelled(void* ticket) {
    // Returns 1 to go on and 0 to stop; ticket is the pointer passed along with the callback.
    return static_cast<const SocketLayer::CancelTicket*>(ticket)->cancelled() ? 0 : 1;
}
} // namespace

std::optional<PictureStaging> PictureStaging::create(const fs::path& cache) {
    std::optional<fs::path> folder = FileLayer::makePrivateFolder(cache);
    if (!folder)
        return std::nullopt;
    PictureStaging staging(*folder);
    std::error_code error;
    // On failure the local staging is destroyed and removes the folder just made.
    if (!fs::create_directory(staging.m_imageFolder, error))
        return std::nullopt;
    return staging;
}

PictureStaging::PictureStaging(fs::path folder) : m_folder(std::move(folder)), m_imageFolder(m_folder / "img") {}

PictureStaging::PictureStaging(PictureStaging&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_imageFolder(std::move(other.m_imageFolder)) {
    // Cleared so the moved-from object's destructor removes nothing.
    other.m_folder.clear();
}

PictureStaging::~PictureStaging() {
    if (m_folder.empty())
        return;
    std::error_code error;
    fs::remove_all(m_folder, error);
}

bool PictureStaging::decodeSvgPictures(const fs::path& finalImageFolder, const SocketLayer::CancelTicket& ticket) {
    const fs::path scratch = m_folder / kScratchName;
    std::error_code error;
    // Listed first: a decoded picture replaces its entry while the folder is read.
    std::vector<fs::path> pictures;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_imageFolder, error)) {
        const fs::path finalPath = finalImageFolder / entry.path().filename();
        // Matches ".svg" anywhere in the would-be final path, e.g. "logo.svg" and "logo.svg.old".
        if (entry.is_regular_file(error) && finalPath.string().find(".svg") != std::string::npos)
            pictures.push_back(entry.path());
    }
    for (const fs::path& picture : pictures) {
        if (ticket.cancelled())
            return false;
        void* cancel = const_cast<SocketLayer::CancelTicket*>(&ticket);
        const std::string source = FileLayer::narrowFromPath(picture);
        const std::string decoded = FileLayer::narrowFromPath(scratch);
        // Only a result of 1 replaces the picture with the decoded file; otherwise the original
        // stays and the scratch file is removed.
        if (DES_EncryptVectorWhile(source.c_str(), kPictureKey, decoded.c_str(), notCancelled, cancel) == 1)
            fs::rename(scratch, picture, error);
        fs::remove(scratch, error);
    }
    return !ticket.cancelled();
}

bool PictureStaging::commit(const fs::path& target) {
    std::error_code error;
    if (fs::is_empty(m_imageFolder, error))
        fs::remove(m_imageFolder, error);
    fs::rename(m_folder, target, error);
    if (!error) {
        m_folder.clear();
        return true;
    }
    // A failed rename still counts when the target is already a folder; the staging is then
    // removed by the destructor.
    return fs::is_directory(target, error);
}
