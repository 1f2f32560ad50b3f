/*
 * Keeps a tinyxml2 document and the base class's current element in step. Both loaders first empty
 * the object, then parse into a separate document, which becomes the object's own only when the
 * checks in Adopt pass, so a refused load leaves no element behind. Printing goes the other way,
 * indented for files and compact for text, and copying is built from the compact print and a
 * parse. The elements belong to the document, so replacing one means replacing the other.
 */
#include "Velmo/Serialization/XmlDataObject.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <tinyxml2.h>
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/System/FileReplacement.h"
#include "Velmo/System/RegularFile.h"

namespace Velmo::Serialization {

namespace {

// Entities are processed and white space is kept as written.
std::unique_ptr<tinyxml2::XMLDocument> NewDocument()
{
    return std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
}

} // namespace

CXmlDataObject::CXmlDataObject(const char* rootName, int mode)
    : CXmlBaseDataObject(nullptr, mode), m_document(NewDocument())
{
    // Goes in before the root, since children are printed in order and an XML declaration has to
    // come first. It stays even when the root name is refused.
    m_document->InsertEndChild(m_document->NewDeclaration());
    if (!IsXmlName(rootName))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
            "XML root name \"%s\" is not a valid XML name; document left empty",
            rootName != nullptr ? rootName : "(null)");
        return;
    }
    SetElement(m_document->InsertEndChild(m_document->NewElement(rootName))->ToElement());
}

CXmlDataObject::CXmlDataObject(const CXmlDataObject& other)
    : CXmlBaseDataObject(nullptr, other.GetMode(), nullptr, other.IsPartial()), m_document(NewDocument())
{
    SetContext(other.GetContextAttributes());
    m_document->InsertEndChild(m_document->NewDeclaration());
    // Only a placeholder: Parse below empties the document before it reads, so the copy ends up
    // with the source's root name, or with no root when the source has none.
    SetElement(m_document->InsertEndChild(m_document->NewElement("Root"))->ToElement());
    char* text = nullptr;
    other.ToString(&text);
    const std::unique_ptr<char[]> owned(text);
    Parse(text, static_cast<std::size_t>(-1));
}

CXmlDataObject::~CXmlDataObject() = default;

void CXmlDataObject::Empty()
{
    m_document = NewDocument();
    // The old element was freed together with its document, so the pointer must not outlive this
    // call.
    SetElement(nullptr);
}

bool CXmlDataObject::Adopt(std::unique_ptr<tinyxml2::XMLDocument> document, const char* what)
{
    if (document->Error())
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "XML %s refused: %s", what, document->ErrorStr());
        return false;
    }
    // The parser lets text and further elements follow the root; a document is one element
    // with at most a declaration, comments and a document type around it.
    tinyxml2::XMLElement* root = nullptr;
    for (tinyxml2::XMLNode* node = document->FirstChild(); node != nullptr; node = node->NextSibling())
    {
        // For "<a/><b/>" the first pass stores a as root and the second finds b with root already
        // set, so the text is refused. Text is refused before the root as well as after it.
        if (node->ToText() != nullptr || (node->ToElement() != nullptr && root != nullptr))
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                "XML %s refused: content outside the root element", what);
            return false;
        }
        if (root == nullptr)
            root = node->ToElement();
    }
    if (root == nullptr)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "XML %s refused: no root element", what);
        return false;
    }
    // Moving the pointer leaves the document where it is in memory, so root still points into it.
    m_document = std::move(document);
    SetElement(root);
    return true;
}

bool CXmlDataObject::LoadFile(const char* path)
{
    Empty();
    std::FILE* file = System::OpenRegularFileStream(path, "XML file");
    if (file == nullptr)
        return false;
    auto document = NewDocument();
    // The result is not tested here because the document remembers its error and Adopt asks for
    // it. The whole file is read during this call, so the stream can be closed before Adopt runs.
    document->LoadFile(file);
    std::fclose(file);
    return Adopt(std::move(document), "file");
}

bool CXmlDataObject::Parse(const char* text, std::size_t length)
{
    Empty();
    // The parser reads the first byte before it looks at the length.
    if (text == nullptr || length == 0)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "XML text refused: empty text");
        return false;
    }
    auto document = NewDocument();
    document->Parse(text, length);
    return Adopt(std::move(document), "text");
}

// The previous file is replaced only by a complete document (see CFileReplacement); an
// emptied document (a failed load) replaces nothing.
bool CXmlDataObject::SaveFile(const char* path) const
{
    if (path == nullptr || *path == 0 || GetElement() == nullptr)
        return false;
    tinyxml2::XMLPrinter printer(nullptr, false, 0);
    m_document->Print(&printer);
    // CStrSize includes the terminating NUL, which must not reach the file: a size of 6 writes 5
    // bytes.
    const std::size_t size = printer.CStrSize() > 0 ? static_cast<std::size_t>(printer.CStrSize() - 1) : 0;
    System::CFileReplacement file;
    // Each step runs only if the one before succeeded. When Write fails, Commit is skipped and the
    // destructor of file removes the temporary file.
    return file.Begin(path, "XML file") && file.Write(printer.CStr(), size) && file.Commit();
}

bool CXmlDataObject::ToString(char** text) const
{
    tinyxml2::XMLPrinter printer(nullptr, true, 0);
    m_document->Print(&printer);
    // CStrSize counts the terminating NUL.
    const int size = printer.CStrSize();
    // At least one byte is allocated, so the caller gets a terminated text even when nothing was
    // printed.
    char* copy = new char[size > 0 ? size : 1];
    if (size > 0)
        std::memcpy(copy, printer.CStr(), static_cast<std::size_t>(size));
    else
        copy[0] = 0;
    *text = copy;
    return true;
}

} // namespace Velmo::Serialization
