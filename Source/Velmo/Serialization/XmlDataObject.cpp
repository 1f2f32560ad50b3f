#include "Velmo/Serialization/XmlDataObject.h"

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tinyxml2.h>
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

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
    SetElement(m_document->InsertEndChild(m_document->NewElement("Root"))->ToElement());
    char* text = nullptr;
    other.ToString(&text);
    const std::unique_ptr<char[]> owned(text);
    Parse(text, static_cast<std::size_t>(-1));
}

CXmlDataObject::~CXmlDataObject() = default;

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
    m_document = std::move(document);
    SetElement(root);
    return true;
}

bool CXmlDataObject::LoadFile(const char* path)
{
    if (path == nullptr)
        return false;
    auto document = NewDocument();
    document->LoadFile(path);
    return Adopt(std::move(document), "file");
}

bool CXmlDataObject::Parse(const char* text, std::size_t length)
{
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

// The document goes to a temporary file of the same folder, written and flushed to the disk
// in full, which then replaces the previous file: a failed write (a full disk, a size limit)
// reports failure and leaves the previous file whole.
bool CXmlDataObject::SaveFile(const char* path) const
{
    if (path == nullptr || *path == 0)
        return false;
    tinyxml2::XMLPrinter printer(nullptr, false, 0);
    m_document->Print(&printer);
    const std::size_t size = printer.CStrSize() > 0 ? static_cast<std::size_t>(printer.CStrSize() - 1) : 0;

    std::string temporary = std::string(path) + ".XXXXXX";
    const int file = mkostemp(temporary.data(), O_CLOEXEC);
    if (file < 0)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "XML file \"%s\" could not be written (%s)",
            path, std::strerror(errno));
        return false;
    }
    bool written = true;
    for (std::size_t done = 0; written && done < size;)
    {
        const ssize_t count = write(file, printer.CStr() + done, size - done);
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (count < 0 && errno == EINTR)
            continue;
        else
            written = false;
    }
    written = written && fsync(file) == 0;
    // The temporary file is private to its creator; the document gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    written = written && fchmod(file, 0666 & ~mask) == 0;
    written = close(file) == 0 && written;
    if (written && std::rename(temporary.c_str(), path) == 0)
        return true;
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
        "XML file \"%s\" could not be written; the previous file is kept", path);
    unlink(temporary.c_str());
    return false;
}

bool CXmlDataObject::ToString(char** text) const
{
    tinyxml2::XMLPrinter printer(nullptr, true, 0);
    m_document->Print(&printer);
    // CStrSize counts the terminating NUL.
    const int size = printer.CStrSize();
    char* copy = new char[size > 0 ? size : 1];
    if (size > 0)
        std::memcpy(copy, printer.CStr(), static_cast<std::size_t>(size));
    else
        copy[0] = 0;
    *text = copy;
    return true;
}

} // namespace Velmo::Serialization
