#pragma once

// Objects on the clipboard. An object is stored as the compact XML text (NUL included) of a
// document "ClipboardData" whose child "Data" is the object as it writes itself, and, for a
// typed copy, whose attribute "DataType" is the object's class id. Its format name is
// "_OstrandAudio_-[" + type + "]-" + name: the type is the caller's category of data, the
// name the object's name (a typed object copied without one goes by its class id). A
// format name is split at the first "]-" after the prefix, so a type that contains "]-"
// cannot be stored or asked for.

#include "Velmo/Core/CharString.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/Serialize.h"
#include "Velmo/Serialization/TypeSerializable.h"

namespace Velmo::Containers {
class IConstNamedAttributes;
}

namespace Velmo::System {
class IClipboard;
}

namespace Velmo::Serialization {

// Longest format name the clipboard reports back intact when it lists its formats.
inline constexpr int kMaxClipboardFormatNameLength = 255;

// Builds the format name of an object into `out` (a null name or type adds nothing for
// its part). False, with `out` emptied, for a type containing "]-" or a format name longer
// than kMaxClipboardFormatNameLength bytes, which could not be found again.
bool MakeClipboardFormatName(const char* name, const char* type, Core::CCharString& out);

// Copy and paste of serializable objects through the system clipboard. Used from the GUI
// thread. Failures are results; the clipboard is left unchanged by a failed copy.
class IObjectClipboard
{
public:
    // Empties the system clipboard.
    virtual bool Clear() = 0;
    // Adds the object under the format for `type` and `name` (other formats stay).
    virtual bool CopyObject(const ISerialize& object, const char* name, const char* type) = 0;
    // As CopyObject, recording the object's class id; a null name stands for the class id.
    virtual bool CopyTypedObject(const ITypeSerializable& object, const char* name, const char* type) = 0;
    // Whether an object format matches (see PasteObject).
    virtual bool HasObject(const char* nameOrInterface, const char* type) = 0;
    // Whether the first object format that can tell holds an object whose class offers
    // `interfaceId`.
    virtual bool HasObjectFor(const char* interfaceId, const char* type) = 0;
    // Reads the first matching format's "Data" into `object`. A format matches when its
    // type equals `type` (any type when null) and, unless `nameOrInterface` is null, its
    // name equals `nameOrInterface` or is a class id registered for that interface id.
    virtual bool PasteObject(IDeSerialize& object, const char* nameOrInterface, const char* type) = 0;
    // A new, empty object of the stored class seen through `interfaceId`, owned by the
    // caller, or null; paste into it afterwards.
    virtual void* CreateObjectFromClipboard(const char* interfaceId, const char* type) = 0;
    virtual ~IObjectClipboard() = default;
};

class CObjectClipboard : public virtual IObjectClipboard
{
public:
    // `clipboard` is not owned and must outlive this object.
    explicit CObjectClipboard(System::IClipboard* clipboard);
    CObjectClipboard(const CObjectClipboard&) = delete;
    CObjectClipboard& operator=(const CObjectClipboard&) = delete;

    // Context attributes given to the objects while they are copied or pasted (not owned,
    // may be null).
    void SetContext(const Containers::IConstNamedAttributes* context) { m_context = context; }

    bool Clear() override;
    bool CopyObject(const ISerialize& object, const char* name, const char* type) override;
    bool CopyTypedObject(const ITypeSerializable& object, const char* name, const char* type) override;
    bool HasObject(const char* nameOrInterface, const char* type) override;
    bool HasObjectFor(const char* interfaceId, const char* type) override;
    bool PasteObject(IDeSerialize& object, const char* nameOrInterface, const char* type) override;
    void* CreateObjectFromClipboard(const char* interfaceId, const char* type) override;

private:
    bool Copy(const ISerialize& object, const char* classId, const char* name, const char* type);
    // The first object format that `accept` takes (type already checked), or an empty
    // string.
    template <class Accept>
    Core::CCharString FindFormat(const char* type, Accept accept);
    // The class id stored with the object of `format`, or an empty string.
    Core::CCharString ReadDataType(const char* format);

    System::IClipboard* m_clipboard;
    const Containers::IConstNamedAttributes* m_context = nullptr;
};

} // namespace Velmo::Serialization
