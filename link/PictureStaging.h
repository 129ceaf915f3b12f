#pragma once

// A picture download's private staging folder inside the cache: the pictures
// arrive in its img folder and the .svg ones are decoded through a scratch
// file of its own, so concurrent downloads and other users never meet. Only a
// committed staging folder becomes the download; any other is removed.

#include "PictureTransfer.h"
#include "SocketLayer.h"

#include <filesystem>
#include <optional>

class PictureStaging final {
public:
    static std::optional<PictureStaging> create(const std::filesystem::path& cache);
    ~PictureStaging();
    PictureStaging(PictureStaging&& other) noexcept;
    PictureStaging& operator=(PictureStaging&&) = delete;
    PictureStaging(const PictureStaging&) = delete;
    PictureStaging& operator=(const PictureStaging&) = delete;

    const std::filesystem::path& imageFolder() const { return m_imageFolder; }

    // The whole download over a connected link: transfer, decode, commit to
    // `target`. 1 when `target` is a complete download afterwards, else 0 and
    // the staging folder goes with this object.
    template <typename Link>
    int fetch(Link& link, const std::filesystem::path& target, const SocketLayer::CancelTicket& ticket) {
        const bool finished = PictureTransfer<Link>(link, m_imageFolder).run() == PictureExchange::Transfer::Finished;
        if (!finished || !decodeSvgPictures(target / "img", ticket) || ticket.cancelled())
            return 0;
        return commit(target) ? 1 : 0;
    }

    // Decodes every received picture whose final path holds ".svg" in place;
    // one that does not decode stays as it arrived. False when cancelled.
    bool decodeSvgPictures(const std::filesystem::path& finalImageFolder, const SocketLayer::CancelTicket& ticket);

    // Renames the staging folder to `target` (an empty img folder is dropped
    // first). True when `target` is now a download, also one that a
    // concurrent call committed first.
    bool commit(const std::filesystem::path& target);

private:
    explicit PictureStaging(std::filesystem::path folder);

    std::filesystem::path m_folder;
    std::filesystem::path m_imageFolder;
};
