/*
 * Carries the value of a dynamic object to and from the clipboard and files. An applicative type
 * picks the route: plain text, a file path, or the object's serialized value, tagged with a data
 * type derived from the interfaces it offers. Provider and receiver compute format names with the
 * same function, which is what lets them match, and both need SetObject before a transfer. File
 * loading and saving first offer the path to the object's own loader or saver, then use an XML
 * document that stores both types beside the content, so that a load can refuse a mismatch before
 * changing the object.
 */
#include "Velmo/AppEngine/SkinUI/Elements/ObjectDataTransfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Containers/StdConstValueIterator.h"
#include "Velmo/Core/ConstBuffer.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/FileLoader.h"
#include "Velmo/DataModel/FileSaver.h"
#include "Velmo/GUI/DroppedFileList.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Serialization/ObjectClipboard.h"
#include "Velmo/Serialization/ValueDeSerialize.h"
#include "Velmo/Serialization/ValueSerialize.h"
#include "Velmo/Serialization/XmlDataObject.h"
#include "Velmo/System/RegularFile.h"
#include "Velmo/System/Utf16Converter.h"

namespace Velmo::AppEngine
{

namespace
{

using Runtime::IDynamicObject;
using namespace std::string_view_literals;

// The object file: the root's name is not checked when reading.
constexpr char kFileRoot[] = "Export";
// Shared by SaveObjectToFile and CObjectFileLoader::Load; renaming one of these keys leaves
// existing files without the entry the loader looks for.
constexpr char kApplicativeTypeKey[] = "applicative_type";
constexpr char kDataTypeKey[] = "data_type";
constexpr char kContentKey[] = "content";

// Lets the iterator present stored strings as C strings. The pointers lead into the strings
// themselves, so they hold only while the string is neither changed nor destroyed.
struct CStringAdapt
{
    static const char* Get(const std::string& text) { return text.c_str(); }
};

// Returns a new iterator on each call, allocated with new.
Containers::IConstValueIterator<const char*>* IterateNames(const std::vector<std::string>& names)
{
    return new Containers::TStdConstValueIterator<std::vector<std::string>, CStringAdapt, const char*>(names);
}

// The cast is unchecked: `id` must be the identifier that belongs to I. A null object gives null,
// so callers need just one test for both "no object" and "interface not offered".
template <class I>
I* InterfaceOf(IDynamicObject* object, const char* id)
{
    return object != nullptr ? static_cast<I*>(object->GetInterface(id)) : nullptr;
}

// Adapts an object's value interface to the one the clipboard and the document write from. It
// keeps only a reference, so it must not outlive the value; here it is a temporary that lasts for
// one call.
class CSerializeValue : public Serialization::ISerialize
{
public:
    explicit CSerializeValue(const Serialization::IValueSerialize& value) : value(value) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override { return value.SerializeValue(stream); }

private:
    const Serialization::IValueSerialize& value;
};

// The reading counterpart of CSerializeValue, with the same lifetime rule. It is passed as a named
// local because the readers take a modifiable reference.
class CDeSerializeValue : public Serialization::IDeSerialize
{
public:
    explicit CDeSerializeValue(Serialization::IValueDeSerialize& value) : value(value) {}
    bool DeSerialize(const Serialization::IReadDataStream& stream) override { return value.DeSerializeValue(stream); }

private:
    Serialization::IValueDeSerialize& value;
};

// The context attributes given to an object while it is copied or pasted.
Containers::CNamedAttributes ContextAttributes(const std::string& context)
{
    Containers::CNamedAttributes attributes;
    // An empty context adds no attribute at all, rather than one with an empty value.
    if (!context.empty())
        attributes.SetValue("ApplicativeContext", context.c_str());
    return attributes;
}

// The text of a text format: UTF-16 up to its first NUL or the end of the data.
bool ReadUnicodeText(System::IClipboard& clipboard, std::string& text)
{
    const std::unique_ptr<Core::IConstBuffer> data(clipboard.GetData(ObjectData::kUnicodeTextFormat));
    if (data == nullptr || data->GetData() == nullptr)
        return false;
    // Counts whole units, so an odd trailing byte is ignored: 5 bytes give 2 units.
    const auto units = static_cast<std::size_t>(data->GetSize()) / sizeof(char16_t);
    std::u16string wide(units, u'\0');
    std::memcpy(wide.data(), data->GetData(), units * sizeof(char16_t));
    // Cuts at the first NUL, dropping the terminator and whatever follows it in the block.
    wide.resize(std::u16string_view(wide.c_str()).size());
    System::CUtf16Converter converter;
    const char* utf8 = converter.ToUtf8(wide.c_str());
    // The result is copied into `text` while the converter is still alive. A failed conversion
    // gives an empty text, and the function still reports success.
    text = utf8 != nullptr ? utf8 : "";
    return true;
}

bool WriteUnicodeText(System::IClipboard& clipboard, const char* text, const char* format)
{
    System::CUtf16Converter converter;
    const char16_t* wide = converter.ToUtf16(text != nullptr ? text : "");
    if (wide == nullptr)
        return false;
    // Counts the terminating NUL, which the reader looks for: "ab" is stored as 6 bytes, and a
    // null text as the 2 bytes of an empty string.
    const std::size_t bytes = (std::u16string_view(wide).size() + 1) * sizeof(char16_t);
    return clipboard.SetData(wide, static_cast<int>(bytes), format);
}

// A file list of one path: the DROPFILES header (wide), the path, and the empty last entry.
bool WriteFileList(System::IClipboard& clipboard, const char* path, const char* format)
{
    // An empty path is refused because an empty entry is what marks the end of the list.
    if (path == nullptr || *path == '\0')
        return false;
    System::CUtf16Converter converter;
    const char16_t* wide = converter.ToUtf16(path);
    if (wide == nullptr)
        return false;
    const std::u16string_view units(wide);
    std::string data(20, '\0');
    // The first field is the offset of the path, equal to the header's own 20 bytes; the last one
    // marks the names as UTF-16.
    const std::uint32_t header[5] = {20, 0, 0, 0, 1};
    std::memcpy(data.data(), header, sizeof header);
    data.append(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t));
    // Four zero bytes: two end the path and two form the empty entry that closes the list. A
    // 3-unit path gives 20 + 6 + 4 = 30 bytes.
    data.append(2 * sizeof(char16_t), '\0');
    return clipboard.SetData(data.data(), static_cast<int>(data.size()), format);
}

} // namespace

namespace ObjectData
{

// Returns the identifier of the first interface in the list that the object offers, or an empty
// string for a null object or one with none of them. The order matters: an object offering several
// is known by the earliest, and this string ends up in clipboard format names and saved files, so
// reordering changes what matches.
std::string ObjectTypeId(IDynamicObject* object)
{
    using namespace DataModel::InterfaceIds;
    static const char* const kinds[] = {ConstCaptureParam, ConstCaptureString, ConstCaptureCurve, ConstCaptureSurface,
                                        ConstCaptureCustomProperty};
    if (object != nullptr)
        for (const char* kind : kinds)
            if (object->GetInterface(kind) != nullptr)
                return kind;
    return {};
}

// Text and file path types have fixed formats, chosen without looking at the object. Any other
// type, the empty one included, gets a name built from the object's type. An empty result means
// there is no usable format.
std::string FormatNameFor(IDynamicObject* object, const std::string& applicativeType)
{
    if (applicativeType == kTextType)
        return kUnicodeTextFormat;
    if (applicativeType == kFilePathType)
        return kFileListFormat;
    Core::CCharString name;
    const std::string dataType = kObjectDataType + ObjectTypeId(object);
    // The object clipboard's name: "[applicative type]-" then the object's type.
    if (!Serialization::MakeClipboardFormatName(dataType.c_str(),
                                                applicativeType.empty() ? nullptr : applicativeType.c_str(), name))
        return {};
    return name.GetCString();
}

bool ReadSmallRegularFile(const char* path, std::string& data)
{
    const int fd = System::OpenRegularFile(path, "object file");
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    // The size is taken from the open descriptor, so the file measured is the one read below, even
    // if the path is replaced meanwhile.
    bool ok = fstat(fd, &info) == 0;
    if (ok && info.st_size > kMaxDataBytes)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "object file \"%s\" refused: larger than %lld bytes", path,
                                     static_cast<long long>(kMaxDataBytes));
        ok = false;
    }
    if (ok)
    {
        data.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        // read may deliver less than asked, so it is repeated from where it stopped. End of file
        // or an error leaves the loop, and the resize afterwards keeps just the bytes received.
        while (done < data.size())
        {
            const ssize_t n = read(fd, data.data() + done, data.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        data.resize(done);
    }
    close(fd);
    return ok;
}

// Hands on the inner clipboard's buffer, which the caller then owns. A buffer above the limit is
// deleted here, since null is returned in its place and nobody else could free it; one of exactly
// maxBytes passes.
Core::IConstBuffer* CSizeLimitedClipboard::GetData(const char* formatName)
{
    Core::IConstBuffer* data = inner.GetData(formatName);
    if (data != nullptr && data->GetSize() > maxBytes)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                     "clipboard data \"%s\" refused: %lld bytes, more than %lld",
                                     formatName != nullptr ? formatName : "", static_cast<long long>(data->GetSize()),
                                     static_cast<long long>(maxBytes));
        delete data;
        return nullptr;
    }
    return data;
}

} // namespace ObjectData

// Provider.

void CObjectDataProvider::SetObject(IDynamicObject* target)
{
    // The format name depends on applicativeType, so that has to be set before this call. With no
    // usable name the list stays empty and SaveDataForType refuses every type.
    object = target;
    formatName = ObjectData::FormatNameFor(object, applicativeType);
    formats.clear();
    if (!formatName.empty())
        formats.push_back(formatName);
}

Containers::IConstValueIterator<const char*>* CObjectDataProvider::BuildSupportedTypesIterator() const
{
    return IterateNames(formats);
}

bool CObjectDataProvider::SaveDataForType(System::IClipboard& clipboard, const char* type) const
{
    // Only the exact format announced for this object is served; the comparison is by content, not
    // by pointer.
    if (object == nullptr || type == nullptr || formatName.empty() || formatName != type)
        return false;
    if (applicativeType == ObjectData::kTextType || applicativeType == ObjectData::kFilePathType)
    {
        // Takes over the text from GetValueAsText and frees it with delete[]. A string is
        // preferred to a param, and a param serves only the text type: a number as text is useful,
        // as a file path it is not.
        std::unique_ptr<char[]> text;
        if (auto* string = InterfaceOf<DataModel::IConstCaptureString>(object, DataModel::InterfaceIds::ConstCaptureString))
            text.reset(string->GetValueAsText());
        else if (auto* param = InterfaceOf<DataModel::IConstCaptureParam>(object, DataModel::InterfaceIds::ConstCaptureParam);
                 param != nullptr && applicativeType == ObjectData::kTextType)
            text.reset(param->GetValueAsText());
        else
            return false;
        return applicativeType == ObjectData::kTextType ? WriteUnicodeText(clipboard, text.get(), type)
                                                        : WriteFileList(clipboard, text.get(), type);
    }
    auto* value = InterfaceOf<Serialization::IValueSerialize>(object, DataModel::InterfaceIds::ValueSerialize);
    if (value == nullptr)
        return false;
    // The board receives the address of this object, so it is declared first and is destroyed
    // after the board.
    const Containers::CNamedAttributes context = ContextAttributes(applicativeContext);
    Serialization::CObjectClipboard board(&clipboard);
    board.SetContext(&context);
    // Must be composed exactly as in CObjectDataReceiver::SetObject, or the receiver will not find
    // the object.
    const std::string dataType = ObjectData::kObjectDataType + ObjectData::ObjectTypeId(object);
    return board.CopyObject(CSerializeValue(*value), dataType.c_str(),
                            applicativeType.empty() ? nullptr : applicativeType.c_str());
}

namespace GUIActions
{

// Receiver.

void CObjectDataReceiver::SetObject(IDynamicObject* target)
{
    object = target;
    // Kept for CanLoadData and Transfer, so that the check and the paste ask for the same type.
    dataType = ObjectData::kObjectDataType + ObjectData::ObjectTypeId(object);
    formats.clear();
    const std::string format = ObjectData::FormatNameFor(object, applicativeType);
    if (!format.empty())
        formats.push_back(format);
}

Containers::IConstValueIterator<const char*>* CObjectDataReceiver::BuildSupportedTypesIterator() const
{
    return IterateNames(formats);
}

bool CObjectDataReceiver::CanLoadData(System::IClipboard& clipboard)
{
    if (object == nullptr)
        return false;
    // Looks only at which formats are present. A true result does not promise that LoadData
    // succeeds, as the data is not read and the object's interfaces are not tested.
    if (applicativeType == ObjectData::kTextType)
        return clipboard.IsFormatAvailable(ObjectData::kUnicodeTextFormat);
    if (applicativeType == ObjectData::kFilePathType)
        return clipboard.IsFormatAvailable(ObjectData::kFileListFormat);
    Serialization::CObjectClipboard board(&clipboard);
    return board.HasObject(dataType.c_str(), applicativeType.empty() ? nullptr : applicativeType.c_str());
}

bool CObjectDataReceiver::LoadData(System::IClipboard& clipboard)
{
    if (object == nullptr)
        return false;
    // Every route in Transfer reads through this wrapper, so the size limit covers text, file
    // lists and objects alike.
    ObjectData::CSizeLimitedClipboard limited(clipboard, ObjectData::kMaxDataBytes);
    return FramedTransfer(object, alive, [&] { return Transfer(limited); });
}

bool CObjectDataReceiver::Transfer(System::IClipboard& clipboard)
{
    using namespace DataModel::InterfaceIds;
    if (applicativeType == ObjectData::kTextType)
    {
        std::string text;
        if (!ReadUnicodeText(clipboard, text))
            return false;
        // Text goes to the string interface if there is one, otherwise to the param, which parses
        // it; the same preference as when saving.
        if (auto* string = InterfaceOf<DataModel::ICaptureString>(object, CaptureString))
        {
            string->SetValue(text.c_str());
            return true;
        }
        if (auto* param = InterfaceOf<DataModel::ICaptureParam>(object, CaptureParam))
        {
            param->SetValueFromText(text.c_str());
            return true;
        }
        return false;
    }
    if (applicativeType == ObjectData::kFilePathType)
    {
        std::vector<std::string> paths;
        auto* string = InterfaceOf<DataModel::ICaptureString>(object, CaptureString);
        // Only the first path of the list is used, the others are ignored. The interface is tested
        // first, so the clipboard is not read for an object that cannot take a path.
        if (string == nullptr || !GUI::CDroppedFileList::Read(clipboard, paths, messageLog) || paths.empty())
            return false;
        string->SetValue(paths.front().c_str());
        return true;
    }
    auto* value = InterfaceOf<Serialization::IValueDeSerialize>(object, ValueDeSerialize);
    if (value == nullptr)
        return false;
    const Containers::CNamedAttributes context = ContextAttributes(applicativeContext);
    Serialization::CObjectClipboard board(&clipboard);
    board.SetContext(&context);
    CDeSerializeValue target(*value);
    return board.PasteObject(target, dataType.c_str(), applicativeType.empty() ? nullptr : applicativeType.c_str());
}

// File loader.

bool CObjectFileLoader::Load(const char* path)
{
    if (object == nullptr || path == nullptr || *path == '\0')
        return false;
    return FramedTransfer(object, alive, [&] {
        using namespace DataModel::InterfaceIds;
        // For this type the path itself is the value: it is stored and the file is not opened. An
        // object without the string interface continues with the loaders below.
        if (applicativeType == ObjectData::kFilePathType)
        {
            if (auto* string = InterfaceOf<DataModel::ICaptureString>(object, CaptureString))
            {
                string->SetValue(path);
                return true;
            }
        }
        // An object that reads files of its own kind gets the path; the object file is the fallback.
        if (auto* loader = InterfaceOf<DataModel::IFileLoader>(object, FileLoader); loader != nullptr && loader->Load(path))
            return true;
        auto* value = InterfaceOf<Serialization::IValueDeSerialize>(object, ValueDeSerialize);
        std::string data;
        // Testing the interface first avoids opening a file whose content could not be used.
        if (value == nullptr || !ObjectData::ReadSmallRegularFile(path, data))
            return false;
        const Containers::CNamedAttributes context = ContextAttributes(loadContext);
        Serialization::CXmlDataObject document(kFileRoot, Serialization::CXmlBaseDataObject::ModeAttributes);
        if (!loadContext.empty())
            document.SetContext(&context);
        if (!document.Parse(data.data(), data.size()))
            return false;
        // Both types are checked before the object is touched.
        char* text = nullptr;
        // A file without this entry skips the check, and so does a loader with an empty
        // applicativeType. Otherwise the two must be equal. The unique_ptr frees the text on both
        // the refusing and the accepting path.
        if (document.ReadString(kApplicativeTypeKey, &text))
        {
            const std::unique_ptr<char[]> fileType(text);
            if (!applicativeType.empty() && applicativeType != fileType.get())
            {
                CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                             "object file \"%s\" refused: it holds \"%s\" data, not \"%s\"", path,
                                             fileType.get(), applicativeType.c_str());
                return false;
            }
        }
        // The earlier text was freed at the end of its block, so the stale pointer is cleared
        // before it is used again.
        text = nullptr;
        const std::string dataType = ObjectData::ObjectTypeId(object);
        if (document.ReadString(kDataTypeKey, &text))
        {
            const std::unique_ptr<char[]> fileType(text);
            // An object of none of the known kinds has an empty type and accepts any entry here.
            if (!dataType.empty() && dataType != fileType.get())
            {
                CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                             "object file \"%s\" refused: it holds another kind of object", path);
                return false;
            }
        }
        CDeSerializeValue target(*value);
        return document.ReadObject(kContentKey, target);
    });
}

// Writes the document that CObjectFileLoader::Load reads. When the object's own saver is absent or
// reports failure, the XML form is tried with the same path.
bool SaveObjectToFile(IDynamicObject* object, const char* path, const std::string& applicativeType,
                      const std::string& saveContext)
{
    // An object that writes files of its own kind is handed the path; the object file is the
    // fallback.
    if (auto* saver = InterfaceOf<DataModel::IFileSaver>(object, DataModel::InterfaceIds::FileSaver);
        saver != nullptr && path != nullptr && *path != '\0' && saver->Save(path))
        return true;
    auto* value = InterfaceOf<Serialization::IValueSerialize>(object, DataModel::InterfaceIds::ValueSerialize);
    // An object without a data type could never be loaded back: nothing is written.
    const std::string dataType = ObjectData::ObjectTypeId(object);
    if (value == nullptr || dataType.empty() || path == nullptr || *path == '\0')
        return false;
    const Containers::CNamedAttributes context = ContextAttributes(saveContext);
    Serialization::CXmlDataObject document(kFileRoot, Serialization::CXmlBaseDataObject::ModeAttributes);
    if (!saveContext.empty())
        document.SetContext(&context);
    // The chain stops at the first failure, and SaveFile comes last, so an incomplete document is
    // never written to the path.
    return document.WriteString(kApplicativeTypeKey, applicativeType.c_str()) &&
           document.WriteString(kDataTypeKey, dataType.c_str()) &&
           document.WriteObject(kContentKey, CSerializeValue(*value)) && document.SaveFile(path);
}

} // namespace GUIActions

} // namespace Velmo::AppEngine
