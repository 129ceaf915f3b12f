// Picture download into <picture cache>/<folder>/img.
//
// The folder's existence marks a complete download, so the transfer goes to a
// staging folder beside it that is renamed into place only when the panel
// ended the transfer normally; a broken transfer leaves nothing behind.

#include "ExportBoundary.h"
#include "FileLayer.h"
#include "OrvMonitorDLL.h"
#include "PanelProtocol.h"
#include "PictureStaging.h"

#include <filesystem>
#include <system_error>

using namespace PanelProtocol;
using PictureExchange::isPlainName;
namespace fs = std::filesystem;

namespace {

int downloadPictures(const std::string& address, const std::string& folder) {
    SocketLayer::CancelTicket ticket = SocketLayer::CancelTicket::current();
    if (!isPlainName(folder))
        return 0;
    const std::optional<fs::path> cache = FileLayer::pictureCache(FileLayer::temporaryFolder());
    if (!cache)
        return 0;
    const fs::path target = *cache / FileLayer::pathFromNarrow(folder);
    std::error_code error;
    if (fs::is_directory(target, error))
        return 1;
    if (fs::exists(target, error))
        return 0;

    std::optional<PictureStaging> staging = PictureStaging::create(*cache);
    if (!staging)
        return 0;
    std::optional<SocketLayer::Connection> link = OpenPanelLink(address, ticket);
    return link ? staging->fetch(*link, target, ticket) : 0;
}

} // namespace

std::string PictureFolderPath(std::string* folder) {
    try {
        if (!folder || !isPlainName(*folder))
            return {};
        const std::optional<fs::path> cache = FileLayer::pictureCache(FileLayer::temporaryFolder());
        return cache ? FileLayer::narrowFromPath(*cache / FileLayer::pathFromNarrow(*folder)) : std::string();
    } catch (...) {
        return {};
    }
}

int SavePicToFolder(std::string* address, std::string* folder) {
    return failureOnException([&] { return address && folder ? downloadPictures(*address, *folder) : 0; });
}
