/*
 * Wraps a pugixml document behind a three-level cursor: parent is the level searched, main the
 * element found on it, child the element found under main. FindElem moves main along parent's
 * children and clears child, and FindChildElem moves child along main's children. IntoElem and
 * OutOfElem shift the three positions down or up one level. Loading resets the cursor to the
 * document node, and until FindElem picks a main element the root element stands in for it. Saving
 * first strips characters XML 1.0 cannot hold and measures nesting depth, then hands the tree to
 * XmlFileAccess.
 */
#include "CXMLDocument.h"

#include "XmlFileAccess.h"

#include <pugixml.hpp>

#include <algorithm>

namespace {

// Declarations, comments, processing instructions and the doctype are kept as nodes, so a load
// followed by a save writes them back.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;

// With a null `after` the search starts at parent's first child, otherwise just after `after`;
// comments, text and other non-element nodes are skipped.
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
    // Only the first declaration is looked at, and an existing encoding attribute is rewritten but
    // none is added.
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_declaration) {
            pugi::xml_attribute encoding = node.attribute("encoding");
            if (encoding)
                encoding.set_value("UTF-8");
            return;
        }
    }
}

// Only shallow documents are indented: indentation grows with depth, so a
// deeply nested file would be written many times its size.
constexpr int kMaxIndentedDepth = 32;

// Characters XML 1.0 cannot hold: C0 controls other than tab, line feed and
// carriage return, and U+FFFE and U+FFFF.
bool isXmlCharacterAt(const char* text, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    // U+FFFE and U+FFFF are the UTF-8 sequences EF BF BE and EF BF BF; every other byte from 0x20
    // up passes, including the rest of multibyte sequences.
    return !(c == 0xEF && text[i + 1] == '\xBF' && (text[i + 2] == '\xBE' || text[i + 2] == '\xBF'));
}

std::string xmlCharactersOnly(const char* text) {
    std::string kept;
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
        // On a rejected EF BF BE or EF BF BF the two following bytes are skipped too, so the whole
        // character goes: "a", U+FFFF, "b" becomes "ab".
        if (isXmlCharacterAt(text, i))
            kept += text[i];
        else if (static_cast<unsigned char>(text[i]) == 0xEF)
            i += 2;
    }
    return kept;
}

bool holdsOnlyXmlCharacters(const char* text) {
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
        if (!isXmlCharacterAt(text, i))
            return false;
    }
    return true;
}

// Drops what XML cannot hold from every value and measures the depth.
class OutputPreparation final : public pugi::xml_tree_walker {
public:
    int maxDepth = 0;

    bool for_each(pugi::xml_node& node) override {
        // depth() is 0 for the document's own children, so a lone root element gives maxDepth 1.
        maxDepth = std::max(maxDepth, depth() + 1);
        // Checked first so values that are already valid are not rewritten.
        if (!holdsOnlyXmlCharacters(node.value()))
            node.set_value(xmlCharactersOnly(node.value()).c_str());
        for (pugi::xml_attribute attribute : node.attributes()) {
            if (!holdsOnlyXmlCharacters(attribute.value()))
                attribute.set_value(xmlCharactersOnly(attribute.value()).c_str());
        }
        return true;
    }
};

} // namespace

struct CXMLDocument::Impl {
    pugi::xml_document doc;
    pugi::xml_node parent;
    pugi::xml_node main;
    pugi::xml_node child;
    bool unreadable = false;

    void resetCursor() {
        parent = doc;
        main = {};
        child = {};
    }
    // At top level with no main yet, the root element becomes main, so FindChildElem and
    // AddChildElem work straight after a load.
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

bool CXMLDocument::LoadXMLFile(const std::filesystem::path& path) {
    pugi::xml_parse_result result = XmlFileAccess::load(m_impl->doc, path, kParseOptions);
    m_impl->resetCursor();
    // A missing file or a parse error leaves this false; only io_error and out_of_memory count as
    // a read failure.
    m_impl->unreadable = result.status == pugi::status_io_error || result.status == pugi::status_out_of_memory;
    if (!result) {
        // On failure the document is emptied, so the cursor and later lookups see no half-read
        // tree.
        m_impl->doc.reset();
        return false;
    }
    // Saving always writes UTF-8, so a declaration read from a file in another encoding is made to
    // say so.
    declareUtf8(m_impl->doc);
    return true;
}

bool CXMLDocument::LoadFailedToRead() const {
    return m_impl->unreadable;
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
    // Clearing child makes the next FindChildElem search the new main from its first child.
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
    // From the root element's level this returns to the document node, where a further OutOfElem
    // returns false.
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
    // At top level the root element is main, so it is never removed.
    if (!doomed || m_impl->parent == m_impl->doc)
        return false;
    // main moves to the previous element sibling, or to null when the removed one was first, so
    // the next FindElem resumes just after the gap.
    m_impl->main = previousElement(doomed);
    m_impl->child = {};
    return m_impl->parent.remove_child(doomed);
}

bool CXMLDocument::AddChildElem(const std::string& name) {
    pugi::xml_node main = m_impl->mainOrRoot();
    if (!main)
        return false;
    // The new element goes after all existing children.
    m_impl->child = main.append_child(name.c_str());
    return static_cast<bool>(m_impl->child);
}

bool CXMLDocument::SaveXmlFile(const std::filesystem::path& path) const {
    OutputPreparation preparation;
    m_impl->doc.traverse(preparation);
    // A document nested 33 deep or more is written without indentation; 32 deep is still indented.
    const unsigned flags = preparation.maxDepth <= kMaxIndentedDepth ? pugi::format_indent : 0;
    return XmlFileAccess::replace(path, m_impl->doc, flags);
}
