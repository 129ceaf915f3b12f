#include "CXMLDocument.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;

pugi::xml_node nextNamedElement(pugi::xml_node parent, pugi::xml_node after, const std::string& name) {
    pugi::xml_node node = after ? after.next_sibling() : parent.first_child();
    for (; node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element && name == node.name())
            return node;
    }
    return {};
}

pugi::xml_node previousElement(pugi::xml_node node) {
    for (node = node.previous_sibling(); node; node = node.previous_sibling()) {
        if (node.type() == pugi::node_element)
            return node;
    }
    return {};
}

// The declaration must name the encoding the file is written in.
void declareUtf8(pugi::xml_document& doc) {
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_declaration) {
            pugi::xml_attribute encoding = node.attribute("encoding");
            if (encoding)
                encoding.set_value("UTF-8");
            return;
        }
    }
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

mode_t modeForNewFile(const std::string& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0)
        return existing.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

struct CXMLDocument::Impl {
    pugi::xml_document doc;
    pugi::xml_node parent;
    pugi::xml_node main;
    pugi::xml_node child;

    void resetCursor() {
        parent = doc;
        main = {};
        child = {};
    }
    pugi::xml_node mainOrRoot() {
        if (!main && parent == doc)
            main = doc.document_element();
        return main;
    }
};

CXMLDocument::CXMLDocument() : m_impl(std::make_unique<Impl>()) {
    m_impl->resetCursor();
}

CXMLDocument::~CXMLDocument() = default;

bool CXMLDocument::LoadXMLFile(const std::string& path) {
    pugi::xml_parse_result result = m_impl->doc.load_file(path.c_str(), kParseOptions);
    m_impl->resetCursor();
    if (!result) {
        m_impl->doc.reset();
        return false;
    }
    declareUtf8(m_impl->doc);
    return true;
}

bool CXMLDocument::SetDoc(const std::string& text) {
    pugi::xml_parse_result result = m_impl->doc.load_string(text.c_str(), kParseOptions);
    m_impl->resetCursor();
    return static_cast<bool>(result);
}

bool CXMLDocument::FindElem(const std::string& name) {
    pugi::xml_node found = nextNamedElement(m_impl->parent, m_impl->main, name);
    if (!found)
        return false;
    m_impl->main = found;
    m_impl->child = {};
    return true;
}

bool CXMLDocument::FindChildElem(const std::string& name) {
    pugi::xml_node main = m_impl->mainOrRoot();
    if (!main)
        return false;
    pugi::xml_node found = nextNamedElement(main, m_impl->child, name);
    if (!found)
        return false;
    m_impl->child = found;
    return true;
}

bool CXMLDocument::IntoElem() {
    if (!m_impl->child)
        return false;
    m_impl->parent = m_impl->main;
    m_impl->main = m_impl->child;
    m_impl->child = {};
    return true;
}

bool CXMLDocument::OutOfElem() {
    if (m_impl->parent == m_impl->doc)
        return false;
    m_impl->child = m_impl->main;
    m_impl->main = m_impl->parent;
    m_impl->parent = m_impl->parent.parent();
    return true;
}

void CXMLDocument::ResetPos() {
    m_impl->child = {};
}

std::string CXMLDocument::GetAttrib(const std::string& name) const {
    return m_impl->main ? m_impl->main.attribute(name.c_str()).value() : "";
}

bool CXMLDocument::SetAttrib(const std::string& name, const std::string& value) {
    if (!m_impl->main)
        return false;
    pugi::xml_attribute attribute = m_impl->main.attribute(name.c_str());
    if (!attribute)
        attribute = m_impl->main.append_attribute(name.c_str());
    return attribute.set_value(value.c_str());
}

bool CXMLDocument::RemoveElem() {
    pugi::xml_node doomed = m_impl->main;
    if (!doomed || m_impl->parent == m_impl->doc)
        return false;
    m_impl->main = previousElement(doomed);
    m_impl->child = {};
    return m_impl->parent.remove_child(doomed);
}

bool CXMLDocument::AddChildElem(const std::string& name) {
    pugi::xml_node main = m_impl->mainOrRoot();
    if (!main)
        return false;
    m_impl->child = main.append_child(name.c_str());
    return static_cast<bool>(m_impl->child);
}

bool CXMLDocument::SaveXmlFile(const std::string& path) const {
    std::ostringstream text;
    m_impl->doc.save(text, "\t", pugi::format_default, pugi::encoding_utf8);

    std::string temporary = path + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    bool written = ::fchmod(fd, modeForNewFile(path)) == 0 && writeAll(fd, text.str()) && ::fsync(fd) == 0;
    written = (::close(fd) == 0) && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
