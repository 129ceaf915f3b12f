// The panel list file: one HmiSet element per panel below the MonitorSet root.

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
constexpr int kMaxBadCopies = 1000;

// Keeps an unparsable list file as <path>.bad, or .bad.N when earlier copies
// exist, so the operator can still recover the panels it held.
bool keepUnreadableFile(const std::filesystem::path& file) {
    std::error_code error;
    for (int n = 0; n < kMaxBadCopies; ++n) {
        std::filesystem::path copy = file;
        copy += n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
        if (std::filesystem::exists(copy, error))
            continue;
        return std::filesystem::copy_file(file, copy, error);
    }
    return false;
}

} // namespace

int LoadHMIInfoFromXml(std::string* path, std::list<HMIInfo>& list) {
    if (!path)
        return 0;
    CXMLDocument document;
    if (!document.LoadXMLFile(*path) || !document.FindElem(kRoot))
        return 0;
    document.IntoElem();
    document.ResetPos();
    while (document.FindChildElem(kPanel)) {
        HMIInfo record;
        document.IntoElem();
        record.Remarks = NarrowText::fromUtf8(document.GetAttrib("Remarks"));
        record.IPAddr = NarrowText::fromUtf8(document.GetAttrib("IPAddr"));
        record.MD5Value = NarrowText::fromUtf8(document.GetAttrib("MD5Value"));
        record.MachineCode = NarrowText::fromUtf8(document.GetAttrib("MachineCode"));
        list.push_back(record);
        document.OutOfElem();
    }
    document.OutOfElem();
    return 1;
}

int SaveHMIInfoToXml(std::string* path, std::list<HMIInfo>& list) {
    if (!path)
        return 0;
    const std::string& file = *path;
    CXMLDocument document;
    // A file without our root would swallow the panels unseen: treat it as unreadable.
    if (document.LoadXMLFile(file) && document.FindElem(kRoot)) {
        while (document.FindChildElem(kPanel)) {
            document.IntoElem();
            document.RemoveElem();
            document.OutOfElem();
        }
    } else {
        std::error_code error;
        if (std::filesystem::exists(file, error) && !keepUnreadableFile(file))
            return 0;
        document.SetDoc(kNewDocument);
    }
    for (const HMIInfo& record : list) {
        document.AddChildElem(kPanel);
        document.IntoElem();
        document.SetAttrib("Remarks", NarrowText::toUtf8(record.Remarks));
        document.SetAttrib("IPAddr", NarrowText::toUtf8(record.IPAddr));
        document.SetAttrib("MD5Value", NarrowText::toUtf8(record.MD5Value));
        document.SetAttrib("MachineCode", NarrowText::toUtf8(record.MachineCode));
        document.OutOfElem();
    }
    return document.SaveXmlFile(file) ? 1 : 0;
}
