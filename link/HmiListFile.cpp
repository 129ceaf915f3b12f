// The panel list file: one HmiSet element per panel below the MonitorSet root.

#include "ExportBoundary.h"
#include "FileLayer.h"
#include "NarrowText.h"
#include "OrvMonitorDLL.h"

#include <CXMLDocument.h>

#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kNewDocument = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                     "<MonitorSet filever=\"1.0\">\r\n"
                                     "</MonitorSet>\r\n";
constexpr const char* kRoot = "MonitorSet";
constexpr const char* kPanel = "HmiSet";
constexpr int kMaxBadCopies = 100;

// Keeps an unparsable list file as <path>.bad, or .bad.N when earlier copies
// exist, so the operator can still recover the panels it held. Once every
// name is taken the oldest copy makes room, so a save never fails for good.
bool keepUnreadableFile(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path oldest;
    fs::file_time_type oldestTime = fs::file_time_type::max();
    for (int n = 0; n < kMaxBadCopies; ++n) {
        fs::path copy = file;
        copy += n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
        if (!fs::exists(copy, error))
            return fs::copy_file(file, copy, error);
        const fs::file_time_type time = fs::last_write_time(copy, error);
        if (!error && time < oldestTime) {
            oldest = copy;
            oldestTime = time;
        }
    }
    return !oldest.empty() && FileLayer::copyReplacing(file, oldest);
}

int loadList(const std::filesystem::path& path, std::list<HMIInfo>& list) {
    CXMLDocument document;
    if (!document.LoadXMLFile(path) || !document.FindElem(kRoot))
        return 0;
    document.IntoElem();
    document.ResetPos();
    std::list<HMIInfo> loaded;
    while (document.FindChildElem(kPanel)) {
        HMIInfo record;
        document.IntoElem();
        record.Remarks = NarrowText::fromUtf8(document.GetAttrib("Remarks"));
        record.IPAddr = NarrowText::fromUtf8(document.GetAttrib("IPAddr"));
        record.MD5Value = NarrowText::fromUtf8(document.GetAttrib("MD5Value"));
        record.MachineCode = NarrowText::fromUtf8(document.GetAttrib("MachineCode"));
        loaded.push_back(record);
        document.OutOfElem();
    }
    document.OutOfElem();
    list.splice(list.end(), loaded);
    return 1;
}

int saveList(const std::filesystem::path& file, const std::list<HMIInfo>& list) {
    CXMLDocument document;
    // A file without our root would swallow the panels unseen: treat it as unreadable.
    if (document.LoadXMLFile(file) && document.FindElem(kRoot)) {
        while (document.FindChildElem(kPanel)) {
            document.IntoElem();
            document.RemoveElem();
            document.OutOfElem();
        }
    } else if (document.LoadFailedToRead()) {
        return 0; // the file may be fine; only this attempt could not read it
    } else {
        std::error_code error;
        if (std::filesystem::exists(file, error) && !keepUnreadableFile(file))
            return 0;
        document.SetDoc(kNewDocument);
    }
    for (const HMIInfo& record : list) {
        // The document reports memory it could not get: a record half made is no save.
        if (!document.AddChildElem(kPanel) || !document.IntoElem() ||
            !document.SetAttrib("Remarks", NarrowText::toUtf8(record.Remarks)) ||
            !document.SetAttrib("IPAddr", NarrowText::toUtf8(record.IPAddr)) ||
            !document.SetAttrib("MD5Value", NarrowText::toUtf8(record.MD5Value)) ||
            !document.SetAttrib("MachineCode", NarrowText::toUtf8(record.MachineCode)) || !document.OutOfElem())
            return 0;
    }
    return document.SaveXmlFile(file) ? 1 : 0;
}

} // namespace

int LoadHMIInfoFromXml(std::string* path, std::list<HMIInfo>& list) {
    return failureOnException([&] { return path ? loadList(FileLayer::pathFromNarrow(*path), list) : 0; });
}

int SaveHMIInfoToXml(std::string* path, std::list<HMIInfo>& list) {
    return failureOnException([&] { return path ? saveList(FileLayer::pathFromNarrow(*path), list) : 0; });
}
