// Picture download into <temporary directory>/<folder>/img.
//
// The folder's existence marks a complete download, so the transfer goes to a
// staging folder beside it that is renamed into place only when the panel
// ended the transfer normally; a broken transfer leaves nothing behind.

#include "ExportBoundary.h"
#include "NarrowText.h"
#include "OrvMonitorDLL.h"
#include "PanelProtocol.h"
#include "PictureTransfer.h"

#include <KestrinDecrypt.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

using namespace PanelProtocol;
using PictureExchange::isPlainName;
using PictureExchange::Transfer;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPictureKey = "yo_foe_pms_gfb";
constexpr const char* kScratchName = "_temp.svg";

fs::path temporaryDirectory() {
    std::error_code error;
    fs::path directory = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : directory;
}

// Decodes one received .svg picture in place through the scratch file; a
// picture whose decoding fails stays as it arrived.
void decodeSvgFile(const fs::path& file, const fs::path& scratch) {
    std::error_code error;
    fs::remove(scratch, error);
    if (DES_EncryptVector(file.c_str(), kPictureKey, scratch.c_str()) != 1 || !fs::exists(scratch, error))
        return;
    fs::copy_file(scratch, file, fs::copy_options::overwrite_existing, error);
}

// `finalFolder` is where the pictures will live: the .svg test looks at the
// path they will have there.
void decodeSvgFiles(const fs::path& imageFolder, const fs::path& finalImageFolder) {
    const fs::path scratch = temporaryDirectory() / kScratchName;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(imageFolder, error)) {
        if (!entry.is_regular_file(error))
            continue;
        fs::path finalPath = finalImageFolder / entry.path().filename();
        if (finalPath.string().find(".svg") != std::string::npos)
            decodeSvgFile(entry.path(), scratch);
    }
    if (fs::is_empty(imageFolder, error))
        fs::remove(imageFolder, error);
}

} // namespace

namespace {

int downloadPictures(const std::string& address, const std::string& folder) {
    SocketLayer::CancelTicket ticket = SocketLayer::CancelTicket::current();
    const std::string& name = folder;
    if (!isPlainName(name))
        return 0;
    const fs::path temporary = temporaryDirectory();
    const fs::path target = temporary / name;
    std::error_code error;
    if (fs::is_directory(target, error))
        return 1;
    if (fs::exists(target, error))
        return 0;

    std::string stagingTemplate = (temporary / ("." + name + ".partial-XXXXXX")).string();
    if (!::mkdtemp(stagingTemplate.data()))
        return 0;
    const fs::path staging = stagingTemplate;
    const fs::path imageFolder = staging / "img";
    bool finished = false;
    if (fs::create_directory(imageFolder, error)) {
        if (std::optional<SocketLayer::Connection> link = OpenPanelLink(address, ticket)) {
            finished = PictureTransfer<SocketLayer::Connection>(*link, imageFolder).run() == Transfer::Finished;
            finished = finished && !ticket.cancelled();
            if (finished)
                decodeSvgFiles(imageFolder, target / "img");
        }
    }
    finished = finished && !ticket.cancelled();
    if (finished) {
        fs::rename(staging, target, error);
        if (error && !fs::is_directory(target))
            finished = false;
    }
    fs::remove_all(staging, error);
    return finished ? 1 : 0;
}

} // namespace

int SavePicToFolder(std::string* address, std::string* folder) {
    return failureOnException([&] { return address && folder ? downloadPictures(*address, *folder) : 0; });
}
