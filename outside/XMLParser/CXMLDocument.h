#pragma once

#include <filesystem>
#include <memory>
#include <string>

// A document with a cursor: a parent level, a main position on that level
// and a child position below the main one. Texts are UTF-8.
class CXMLDocument final {
public:
    CXMLDocument();
    ~CXMLDocument();
    CXMLDocument(const CXMLDocument&) = delete;
    CXMLDocument& operator=(const CXMLDocument&) = delete;

    // False when the file is missing, unreadable or not well-formed.
    bool LoadXMLFile(const std::filesystem::path& path);
    // True when the last load failed for want of memory or a read error, not
    // because of what the file holds.
    bool LoadFailedToRead() const;
    bool SetDoc(const std::string& text);

    // Next element of that name on the current level, after the main position.
    bool FindElem(const std::string& name);
    // Next child of the main element with that name, after the child position.
    bool FindChildElem(const std::string& name);
    // The child position becomes the main position one level down.
    bool IntoElem();
    // Back up one level; the element left becomes the child position.
    bool OutOfElem();
    // The next FindChildElem starts from the first child again.
    void ResetPos();

    std::string GetAttrib(const std::string& name) const;
    bool SetAttrib(const std::string& name, const std::string& value);
    // Removes the main element; the next search goes on after its predecessor.
    bool RemoveElem();
    // Appends an empty child to the main element and makes it the child position.
    bool AddChildElem(const std::string& name);

    // Writes UTF-8 to a temporary file beside the file `path` names (a link is
    // followed), then puts it in that file's place with its permissions kept
    // (XmlFileAccess), so a failed write never leaves a truncated document. Only well-formed XML
    // 1.0 is written: characters XML cannot hold (C0 controls other than tab,
    // line feed and carriage return; U+FFFE, U+FFFF) are dropped from every
    // value; deeply nested documents are written without indentation.
    bool SaveXmlFile(const std::filesystem::path& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
