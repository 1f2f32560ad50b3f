#pragma once

#include <cstddef>
#include <memory>

#include "Velmo/Serialization/XmlBaseDataObject.h"

namespace tinyxml2 {
class XMLDocument;
}

namespace Velmo::Serialization {

// An XML document of its own, read and written as a named-value stream on its root
// element: presets, settings files, state chunks, clipboard data. Loads from files or
// text, saves indented to files and prints compact to text.
// A load that fails (unreadable or special file, malformed or truncated markup, no root
// element, nesting deeper than GetMaxElementDepth) returns false, logs a line and leaves the
// document empty: every later read and write fails until a load succeeds. A save replaces
// the previous file only with a complete document. No lock: one thread at a time.
class CXmlDataObject : public CXmlBaseDataObject
{
public:
    // A document holding the XML declaration and an empty root element `rootName`. An
    // invalid root name gives a document without root, on which every operation fails.
    CXmlDataObject(const char* rootName, int mode);
    // The same document, root name included, with the same mode, context and partial flag.
    CXmlDataObject(const CXmlDataObject& other);
    CXmlDataObject& operator=(const CXmlDataObject&) = delete;
    ~CXmlDataObject() override;

    bool LoadFile(const char* path);
    // Parses `length` bytes of `text`; the largest size_t means up to the terminating NUL.
    bool Parse(const char* text, std::size_t length);
    // Indented, with the declaration on its own line; written through CFileReplacement.
    bool SaveFile(const char* path) const;
    // The whole document printed compact, as a new text freed by the caller with delete[].
    bool ToString(char** text) const;

private:
    // Drops the document and the current element.
    void Empty();
    // Takes `document` when it parsed and has a root element; otherwise logs `what`.
    bool Adopt(std::unique_ptr<tinyxml2::XMLDocument> document, const char* what);

    std::unique_ptr<tinyxml2::XMLDocument> m_document;
};

} // namespace Velmo::Serialization
