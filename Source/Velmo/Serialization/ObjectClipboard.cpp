/*
 * Puts serialized objects on the system clipboard and finds them again by what their format names
 * say. Copying builds the format name, writes the object into an XML document and hands its text
 * over as the last step. Queries and pasting share FindFormat, which walks the clipboard's formats
 * and stops at the first one whose type matches and whose name the caller's predicate accepts.
 * Only then is that format's data parsed, either for the stored class id or for the object itself.
 */
#include "Velmo/Serialization/ObjectClipboard.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/ConstBuffer.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/XmlDataObject.h"
#include "Velmo/System/Clipboard.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Serialization {

namespace {

constexpr std::string_view FormatPrefix = "_OstrandAudio_-[";
// Used through data() as a C string too, so it must keep covering a whole NUL-terminated literal.
constexpr std::string_view Separator = "]-";
constexpr char RootName[] = "ClipboardData";
constexpr char DataKey[] = "Data";
constexpr char DataTypeKey[] = "DataType";

// The type and name parts of an object format name.
struct SFormatParts
{
    // Both parts point into the format name that was split, so they are valid only as long as that
    // text.
    std::string_view type;
    const char* name;
};

// False for a name that is not an object format: shorter than the prefix, another prefix,
// or no separator after it.
bool SplitFormatName(const char* format, SFormatParts& parts)
{
    if (format == nullptr)
        return false;
    const std::string_view text(format);
    if (text.size() < FormatPrefix.size() || text.compare(0, FormatPrefix.size(), FormatPrefix) != 0)
        return false;
    // After the 16-byte prefix, "clip]-Kick" has its separator at 20, so the type is the 4 bytes
    // from 16 and the name starts at 22. A later "]-" stays in the name.
    const std::size_t separator = text.find(Separator, FormatPrefix.size());
    if (separator == std::string_view::npos)
        return false;
    parts.type = text.substr(FormatPrefix.size(), separator - FormatPrefix.size());
    // The name runs to the end of the format, so it shares its NUL and can be compared with
    // strcmp.
    parts.name = format + separator + Separator.size();
    return true;
}

bool ContainsSeparator(const char* type)
{
    return type != nullptr && std::strstr(type, Separator.data()) != nullptr;
}

// A type asked for that no format name can carry; logged, and then matches nothing.
bool IsQueryableType(const char* type)
{
    if (!ContainsSeparator(type))
        return true;
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
        "clipboard type \"%s\" contains \"]-\" and cannot name an object format", type);
    return false;
}

bool TypeMatches(const SFormatParts& parts, const char* type)
{
    // A null type takes any format, whereas "" takes only those stored without a type.
    return type == nullptr || parts.type == std::string_view(type);
}

bool IsRegisteredFor(const char* classId, const char* interfaceId)
{
    return *classId != 0 && interfaceId != nullptr && Runtime::IsRegistered(classId, interfaceId);
}

} // namespace

bool MakeClipboardFormatName(const char* name, const char* type, Core::CCharString& out)
{
    // Emptied up front so that each failing return leaves no stale name behind.
    out.Clear(true);
    if (ContainsSeparator(type))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
            "clipboard type \"%s\" contains \"]-\" and cannot name an object format", type);
        return false;
    }
    Core::CCharString format(FormatPrefix.data());
    if (type != nullptr)
        format.Append(type);
    format.Append(Separator.data());
    if (name != nullptr)
        format.Append(name);
    // Prefix and separator take 18 bytes, which leaves 237 for type and name together; exactly 255
    // bytes in total still passes.
    if (format.GetLength() > kMaxClipboardFormatNameLength)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
            "clipboard format name of %d bytes is longer than the %d the clipboard keeps",
            format.GetLength(), kMaxClipboardFormatNameLength);
        return false;
    }
    out = format;
    return true;
}

CObjectClipboard::CObjectClipboard(System::IClipboard* clipboard) : m_clipboard(clipboard)
{
}

bool CObjectClipboard::Clear()
{
    return m_clipboard != nullptr && m_clipboard->Clear();
}

bool CObjectClipboard::CopyObject(const ISerialize& object, const char* name, const char* type)
{
    return Copy(object, nullptr, name, type);
}

bool CObjectClipboard::CopyTypedObject(const ITypeSerializable& object, const char* name, const char* type)
{
    return Copy(object, object.GetTypeId(), name, type);
}

// Shared by both copy calls; a null classId marks an untyped copy, which gets no DataType entry.
// The clipboard is touched only by the final SetData, so a failure before it leaves the earlier
// contents in place.
bool CObjectClipboard::Copy(const ISerialize& object, const char* classId, const char* name, const char* type)
{
    if (m_clipboard == nullptr)
        return false;
    Core::CCharString format;
    // The name is checked before the object is serialized. If name and classId are both null, the
    // format simply ends after the separator.
    if (!MakeClipboardFormatName(name != nullptr ? name : classId, type, format))
        return false;

    CXmlDataObject document(RootName, CXmlBaseDataObject::ModeAttributes);
    document.SetContext(m_context);
    if (classId != nullptr && !document.WriteString(DataTypeKey, classId))
        return false;
    if (!document.WriteObject(DataKey, object))
        return false;
    char* text = nullptr;
    if (!document.ToString(&text) || text == nullptr)
        return false;
    // The text from ToString belongs to this function and is freed on each return below.
    const std::unique_ptr<char[]> owned(text);
    const std::size_t length = std::strlen(text) + 1; // the NUL is part of the data
    // SetData takes the length as an int, so a larger size must be refused before the cast.
    if (length > static_cast<std::size_t>(INT_MAX))
        return false;
    return m_clipboard->SetData(text, static_cast<int>(length), format.GetCString());
}

// An empty result means no match, which is unambiguous because an accepted format holds at least
// the prefix and the separator. It also covers a null clipboard, so callers holding a non-empty
// result may dereference m_clipboard.
template <class Accept>
Core::CCharString CObjectClipboard::FindFormat(const char* type, Accept accept)
{
    Core::CCharString found;
    if (m_clipboard == nullptr || !IsQueryableType(type))
        return found;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> formats(m_clipboard->CreateFormatsIterator());
    if (formats == nullptr)
        return found;
    for (formats->Begin(); !formats->IsAtEnd(); formats->Next())
    {
        const char* format = formats->GetValue();
        SFormatParts parts;
        if (!SplitFormatName(format, parts) || !TypeMatches(parts, type))
            continue;
        // The search ends at the first acceptance, so whatever the predicate recorded in its last
        // call describes the format returned.
        if (accept(parts))
        {
            found = format;
            break;
        }
    }
    return found;
}

namespace {

// The clipboard data of `format` parsed as an object document; false, with a log line,
// for data that is missing or does not parse.
bool LoadDocument(System::IClipboard& clipboard, const char* format, CXmlDataObject& document)
{
    // The buffer must stay alive until Parse has returned, since Parse reads straight from its
    // memory.
    const std::unique_ptr<Core::IConstBuffer> data(clipboard.GetData(format));
    if (data == nullptr)
        return false;
    const std::int64_t size = data->GetSize();
    if (data->GetData() == nullptr || size <= 0)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "clipboard format \"%s\" holds no data", format);
        return false;
    }
    // Parse logs what it refuses.
    return document.Parse(static_cast<const char*>(data->GetData()), static_cast<std::size_t>(size));
}

} // namespace

// Needs a non-null m_clipboard, which a format found by FindFormat guarantees. The result is empty
// both when the document cannot be loaded and when the object was copied without a class id.
Core::CCharString CObjectClipboard::ReadDataType(const char* format)
{
    Core::CCharString classId;
    CXmlDataObject document(RootName, CXmlBaseDataObject::ModeAttributes);
    document.SetContext(m_context);
    if (!LoadDocument(*m_clipboard, format, document))
        return classId;
    char* text = nullptr;
    // Adopt takes over the array that ReadString allocated, so it is not freed here.
    if (document.ReadString(DataTypeKey, &text))
        classId.Adopt(text);
    return classId;
}

bool CObjectClipboard::HasObject(const char* nameOrInterface, const char* type)
{
    return !FindFormat(type, [nameOrInterface](const SFormatParts& parts) {
                return nameOrInterface == nullptr || std::strcmp(parts.name, nameOrInterface) == 0 ||
                       IsRegisteredFor(parts.name, nameOrInterface);
            }).IsEmpty();
}

bool CObjectClipboard::PasteObject(IDeSerialize& object, const char* nameOrInterface, const char* type)
{
    // The same test as in HasObject, so both settle on the same format while the clipboard is
    // unchanged. If that format then fails to load or read, later matches are not tried.
    const Core::CCharString format = FindFormat(type, [nameOrInterface](const SFormatParts& parts) {
        return nameOrInterface == nullptr || std::strcmp(parts.name, nameOrInterface) == 0 ||
               IsRegisteredFor(parts.name, nameOrInterface);
    });
    if (format.IsEmpty())
        return false;
    CXmlDataObject document(RootName, CXmlBaseDataObject::ModeAttributes);
    document.SetContext(m_context);
    if (!LoadDocument(*m_clipboard, format.GetCString(), document))
        return false;
    return document.ReadObject(DataKey, object);
}

bool CObjectClipboard::HasObjectFor(const char* interfaceId, const char* type)
{
    if (interfaceId == nullptr)
        return false;
    // Overwritten for each format tested, so after the search it tells how the found one matched.
    bool registeredName = false;
    const Core::CCharString format = FindFormat(type, [interfaceId, &registeredName](const SFormatParts& parts) {
        registeredName = IsRegisteredFor(parts.name, interfaceId);
        return registeredName || std::strcmp(parts.name, interfaceId) == 0;
    });
    if (format.IsEmpty())
        return false;
    // A name that is itself a suitable class id answers the question without opening the data. A
    // name equal to the interface id says nothing about the class, so the stored class id decides.
    if (registeredName)
        return true;
    const Core::CCharString classId = ReadDataType(format.GetCString());
    return IsRegisteredFor(classId.GetCString(), interfaceId);
}

void* CObjectClipboard::CreateObjectFromClipboard(const char* interfaceId, const char* type)
{
    if (interfaceId == nullptr)
        return nullptr;
    const Core::CCharString format = FindFormat(type, [interfaceId](const SFormatParts& parts) {
        return std::strcmp(parts.name, interfaceId) == 0 || IsRegisteredFor(parts.name, interfaceId);
    });
    if (format.IsEmpty())
        return nullptr;
    const Core::CCharString classId = ReadDataType(format.GetCString());
    if (classId.IsEmpty())
        return nullptr;
    return Runtime::CreateObject(classId.GetCString(), interfaceId);
}

} // namespace Velmo::Serialization
