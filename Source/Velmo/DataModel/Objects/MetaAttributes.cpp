/*
 * Saves and restores model objects as two stream entries: the value under its name, and the
 * descriptor's attributes in an object under that name plus ".meta". For one object the metadata
 * goes first and the policy is asked about the value afterwards, so on restore the attributes just
 * read can change the answer. Attributes are model objects with descriptors of their own, so the
 * same functions recurse into them. They are reached through proxies that the metadata creates and
 * takes back, mostly by way of a scoped holder. The dictionary functions repeat the single-object
 * path over a whole set.
 */
#include "Velmo/DataModel/Objects/MetaAttributes.h"

#include <memory>
#include <type_traits>

#include "Velmo/DataModel/Objects/CaptureObjectKind.h"
#include "Velmo/DataModel/ValueEntryStream.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/Serialize.h"

namespace Velmo::DataModel
{

namespace
{

using Names = Containers::IConstValueIterator<const char*>;

// An object handed out by a metadata through one interface, given back to it on scope exit.
template <class I>
class TAttributeProxy
{
public:
    // Stays empty for a null metadata or name, so callers test the holder instead of their
    // arguments. The metadata returns an untyped pointer, so `interfaceId` must be the id of I;
    // the cast would not notice a mismatch.
    TAttributeProxy(const Runtime::INamedObjectsFactory* metadata, const char* name, const char* interfaceId)
        : metadata(metadata), interfaceId(interfaceId),
          object(metadata && name ? static_cast<I*>(metadata->CreateObject(name, interfaceId, nullptr)) : nullptr)
    {
    }
    // A copy would give the same object back twice.
    TAttributeProxy(const TAttributeProxy&) = delete;
    TAttributeProxy& operator=(const TAttributeProxy&) = delete;
    // The metadata that made the proxy gets it back under the same interface id, so it must
    // outlive this holder. The plain delete is the fallback when the metadata answers that it did
    // not destroy the object.
    ~TAttributeProxy()
    {
        if (object && !metadata->DestroyObject(object, interfaceId))
            delete object;
    }
    I* get() const { return object; }
    I* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    const Runtime::INamedObjectsFactory* metadata;
    const char* interfaceId;
    I* object;
};

// The cast is unchecked and relies on the stream's context having been set from this very
// interface type. Null stays null.
const Containers::IConstNamedAttributes* ContextOf(const void* context)
{
    return static_cast<const Containers::IConstNamedAttributes*>(context);
}

// "gain" becomes "gain.meta"; a null name gives just ".meta".
std::string MetaKey(const char* name) { return std::string(name ? name : "") + ".meta"; }

// An absent attribute and one holding 0 both give false; 0.5 and 1 give true.
bool AttributeAbove0(const IConstObjectInfo& object, const char* name)
{
    double value = 0;
    return ReadParamAttribute(object.GetMetadata(), name, value) && value > 0;
}

// Calls `visit` with the name of every attribute of the metadata until it returns true;
// whether it did.
template <class F>
bool AnyAttribute(const Runtime::INamedObjectsFactory& metadata, F visit)
{
    // The iterator is owned here; a null one counts as metadata without attributes.
    std::unique_ptr<Names> names(metadata.CreateNamesIterator());
    if (!names)
        return false;
    for (names->Begin(); !names->IsAtEnd(); names->Next())
    {
        // Returning true ends the walk early, which suits the HasAny checks; the visitors that
        // write or read return false to reach the remaining attributes.
        if (visit(names->GetValue()))
            return true;
    }
    return false;
}

// Writes, into the ".meta" object, every attribute of the metadata that qualifies: its own
// metadata (recursively) and, when the policy lets the attribute be saved, its value.
// Results are not reported: the object's own decision does not depend on them.
class CMetaDataValueSerializer : public Serialization::ISerialize
{
public:
    CMetaDataValueSerializer(const Runtime::INamedObjectsFactory& metadata,
                             const Containers::IConstNamedAttributes* context,
                             const IDataModelPersistencyPolicy* policy)
        : metadata(metadata), context(context), policy(policy)
    {
    }

    // Whether the attribute is to be written; `writer` receives its value writer, `info` its
    // descriptor when it offers one.
    bool Qualifies(const char* attribute, TAttributeProxy<Serialization::IValueSerialize>& writer,
                   TAttributeProxy<IConstObjectInfo>& info) const
    {
        // An attribute refused here, or lacking a value writer, is left out together with its own
        // metadata.
        if (policy && !policy->CanSaveMetadata(context, &metadata, attribute))
            return false;
        return static_cast<bool>(writer);
    }

    // Asks for more than Qualifies: the policy must also let the value out. If the metadata holds
    // one attribute and CanSave refuses it, this is false and SaveMetadata writes no ".meta"
    // object.
    bool HasAny() const
    {
        return AnyAttribute(metadata, [&](const char* attribute) {
            TAttributeProxy<Serialization::IValueSerialize> writer(&metadata, attribute, InterfaceIds::ValueSerialize);
            TAttributeProxy<IConstObjectInfo> info(&metadata, attribute, InterfaceIds::ConstObjectInfo);
            return Qualifies(attribute, writer, info) && (!policy || policy->CanSave(context, info.get()));
        });
    }

    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        AnyAttribute(metadata, [&](const char* attribute) {
            TAttributeProxy<Serialization::IValueSerialize> writer(&metadata, attribute, InterfaceIds::ValueSerialize);
            TAttributeProxy<IConstObjectInfo> info(&metadata, attribute, InterfaceIds::ConstObjectInfo);
            if (!Qualifies(attribute, writer, info))
                return false;
            // Lands beside the attribute's value, for example "locked.meta" next to "locked". The
            // recursion ends at attributes whose descriptor has no metadata or none to write.
            SaveMetadata(stream, attribute, info.get(), policy);
            // Asked here rather than taken from SaveMetadata, which answers true without
            // consulting the policy when the attribute has no metadata.
            if (!policy || policy->CanSave(context, info.get()))
                WriteValue(stream, attribute, *writer.get());
            return false;
        });
        return true;
    }

private:
    const Runtime::INamedObjectsFactory& metadata;
    const Containers::IConstNamedAttributes* context;
    const IDataModelPersistencyPolicy* policy;
};

// Reads the attributes back from the ".meta" object. It also remembers whether it was called at
// all, which is how RestoreMetadata notices that the stream held no such object.
class CMetaDataValueDeserializer : public Serialization::IDeSerialize
{
public:
    CMetaDataValueDeserializer(const Runtime::INamedObjectsFactory& metadata,
                               const Containers::IConstNamedAttributes* context,
                               const IDataModelPersistencyPolicy* policy)
        : metadata(metadata), context(context), policy(policy)
    {
    }

    bool Qualifies(const char* attribute, TAttributeProxy<Serialization::IValueDeSerialize>& reader) const
    {
        if (policy && !policy->CanRestoreMetadata(context, &metadata, attribute))
            return false;
        return static_cast<bool>(reader);
    }

    // CanRestore is not consulted here; DeSerialize asks it once the nested metadata, which may
    // affect the answer, has been read.
    bool HasAny() const
    {
        return AnyAttribute(metadata, [&](const char* attribute) {
            TAttributeProxy<Serialization::IValueDeSerialize> reader(&metadata, attribute,
                                                                     InterfaceIds::ValueDeSerialize);
            return Qualifies(attribute, reader);
        });
    }

    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        // Set on entry: it records the call, not the success of the reads that follow.
        read = true;
        AnyAttribute(metadata, [&](const char* attribute) {
            TAttributeProxy<Serialization::IValueDeSerialize> reader(&metadata, attribute,
                                                                     InterfaceIds::ValueDeSerialize);
            if (!Qualifies(attribute, reader))
                return false;
            TAttributeProxy<IConstObjectInfo> info(&metadata, attribute, InterfaceIds::ConstObjectInfo);
            // Nested metadata is restored before CanRestore is asked, so the policy can take the
            // values just read into account.
            RestoreMetadata(stream, attribute, info.get(), policy);
            if (!policy || policy->CanRestore(context, info.get()))
                ReadValue(stream, attribute, *reader.get());
            return false;
        });
        return true;
    }

    bool WasRead() const { return read; }

private:
    const Runtime::INamedObjectsFactory& metadata;
    const Containers::IConstNamedAttributes* context;
    const IDataModelPersistencyPolicy* policy;
    bool read = false;
};

// Null when the object does not offer I; callers treat that as an ordinary case.
template <class I>
I* QueryInterface(Runtime::IDynamicObject& object)
{
    return static_cast<I*>(object.GetInterface(Runtime::TInterfaceId<I>::Get()));
}

// The descriptor may be absent; SaveMetadata and RestoreMetadata then act as if there were no
// metadata.
const IConstObjectInfo* InfoOf(Runtime::IDynamicObject& object)
{
    return static_cast<const IConstObjectInfo*>(object.GetInterface(IConstObjectInfo::InterfaceId));
}

// The value interface is checked before anything is written, so an object that cannot write its
// value leaves no ".meta" entry behind.
bool SaveOne(Serialization::IWriteDataStream& stream, const char* name, Runtime::IDynamicObject& object,
             const IDataModelPersistencyPolicy* policy)
{
    auto* value = QueryInterface<Serialization::IValueSerialize>(object);
    if (!value)
        return false;
    // A value held back by the policy counts as success; its metadata may already have been
    // written by then.
    if (!SaveMetadata(stream, name, InfoOf(object), policy))
        return true;
    return WriteValue(stream, name, *value);
}

// Metadata comes first because its attributes take part in the decision on the value. A refused
// value is not read and is reported as success.
bool RestoreOne(const Serialization::IReadDataStream& stream, const char* name, Runtime::IDynamicObject& object,
                const IDataModelPersistencyPolicy* policy)
{
    auto* value = QueryInterface<Serialization::IValueDeSerialize>(object);
    if (!value)
        return false;
    if (!RestoreMetadata(stream, name, InfoOf(object), policy))
        return true;
    return ReadValue(stream, name, *value);
}

// False means that the object does not offer W; the outcome of SetValue is not reported.
template <class W>
bool ResetKind(Runtime::IDynamicObject& object)
{
    W* writable = QueryInterface<W>(object);
    if (!writable)
        return false;
    using IConstInfo = std::remove_cvref_t<decltype(writable->GetInfo())>;
    // The const view calls the const descriptor getter. The bare descriptor type, without
    // reference and const, selects the kind that supplies the default.
    const IConstInfo& info = static_cast<const W*>(writable)->GetInfo();
    writable->SetValue(TCaptureObjectKind<IConstInfo>::GetDefault(info));
    return true;
}

} // namespace

// `value` is untouched when the attribute is absent, so a caller can preset its default, as
// IsPersistent does.
bool ReadParamAttribute(const Runtime::INamedObjectsFactory* metadata, const char* name, double& value)
{
    TAttributeProxy<IConstCaptureParam> param(metadata, name, InterfaceIds::ConstCaptureParam);
    if (!param)
        return false;
    value = param->GetValue();
    return true;
}

bool ReadStringAttribute(const Runtime::INamedObjectsFactory* metadata, const char* name, std::string& value)
{
    TAttributeProxy<IConstCaptureString> text(metadata, name, InterfaceIds::ConstCaptureString);
    if (!text)
        return false;
    const char* held = text->GetValue();
    // The text is copied while the proxy still exists. A null text becomes an empty string and
    // still counts as present.
    value = held ? held : "";
    return true;
}

// Without a descriptor or metadata the answer is true and the policy is not asked.
bool SaveMetadata(Serialization::IWriteDataStream& stream, const char* name, const IConstObjectInfo* object,
                  const IDataModelPersistencyPolicy* policy)
{
    const Runtime::INamedObjectsFactory* metadata = object ? object->GetMetadata() : nullptr;
    if (!metadata)
        return true;
    const Containers::IConstNamedAttributes* context = ContextOf(stream.GetContext());
    CMetaDataValueSerializer serializer(*metadata, context, policy);
    if (serializer.HasAny())
        stream.WriteObject(MetaKey(name).c_str(), serializer);
    // Decided independently of the metadata above, so a refused value can still leave its
    // attributes in the stream.
    return !policy || policy->CanSave(context, object);
}

bool RestoreMetadata(const Serialization::IReadDataStream& stream, const char* name, const IConstObjectInfo* object,
                     const IDataModelPersistencyPolicy* policy)
{
    const Runtime::INamedObjectsFactory* metadata = object ? object->GetMetadata() : nullptr;
    if (!metadata)
        return true;
    const Containers::IConstNamedAttributes* context = ContextOf(stream.GetContext());
    CMetaDataValueDeserializer deserializer(*metadata, context, policy);
    if (deserializer.HasAny())
    {
        stream.ReadObject(MetaKey(name).c_str(), deserializer);
        // If the deserializer was not called, the ".meta" object is missing. In a full stream the
        // qualifying attributes are then read from an empty object, which brings in their
        // missing-value rule; with a partial stream they are left as they are.
        if (!deserializer.WasRead() && !stream.IsPartial())
        {
            // Built with the original context because nested RestoreMetadata calls take theirs
            // from the stream they are given.
            Serialization::CMemDataObject empty(stream.GetContext());
            deserializer.DeSerialize(empty);
        }
    }
    // Asked last, when the attributes already hold their restored values.
    return !policy || policy->CanRestore(context, object);
}

// The adapter binds the stream to `name`, so the value is written without being told the name it
// is stored under.
bool WriteValue(Serialization::IWriteDataStream& stream, const char* name, const Serialization::IValueSerialize& value)
{
    CValueEntryWriteStream entry(stream, name);
    return value.SerializeValue(entry);
}

bool ReadValue(const Serialization::IReadDataStream& stream, const char* name, Serialization::IValueDeSerialize& value)
{
    CValueEntryReadStream entry(stream, name);
    return value.DeSerializeValue(entry);
}

bool SaveObjectWithMetadata(Serialization::IWriteDataStream& stream, const char* name, Runtime::IDynamicObject& object,
                            const IDataModelPersistencyPolicy* policy)
{
    return SaveOne(stream, name, object, policy);
}

bool RestoreObjectWithMetadata(const Serialization::IReadDataStream& stream, const char* name,
                               Runtime::IDynamicObject& object, const IDataModelPersistencyPolicy* policy)
{
    return RestoreOne(stream, name, object, policy);
}

bool SaveObjectsWithMetadata(Serialization::IWriteDataStream& stream,
                             const Runtime::IConstDynamicObjectsDictionary& objects,
                             const IDataModelPersistencyPolicy* policy)
{
    std::unique_ptr<Names> names(objects.CreateNamesIterator());
    // Names and objects come from separate iterators, so the pairing relies on the dictionary
    // giving both in the same order. If either is missing, the call fails before anything is
    // written.
    std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> items(objects.CreateIterator());
    if (!names || !items)
        return false;
    bool result = true;
    // Both advance together, and the shorter one ends the loop.
    for (names->Begin(), items->Begin(); !names->IsAtEnd() && !items->IsAtEnd(); names->Next(), items->Next())
    {
        if (!SaveOne(stream, names->GetValue(), *items->Get(), policy))
            result = false;
    }
    return result;
}

bool RestoreObjectsWithMetadata(const Serialization::IReadDataStream& stream,
                                const Runtime::IConstDynamicObjectsDictionary& objects,
                                const IDataModelPersistencyPolicy* policy)
{
    std::unique_ptr<Names> names(objects.CreateNamesIterator());
    std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> items(objects.CreateIterator());
    if (!names || !items)
        return false;
    bool result = true;
    // First pass: the objects others depend on (persistence priority); second: the rest.
    for (const bool priorityPass : {true, false})
    {
        // Begin rewinds both iterators, so the second pass starts again from the first object.
        for (names->Begin(), items->Begin(); !names->IsAtEnd() && !items->IsAtEnd(); names->Next(), items->Next())
        {
            Runtime::IDynamicObject& object = *items->Get();
            // With "persistence_priority" at 1 an object is skipped in the second pass; with 0 or
            // no such attribute it is skipped in the first.
            if (HasPersistencePriority(object) != priorityPass)
                continue;
            if (!RestoreOne(stream, names->GetValue(), object, policy))
                result = false;
        }
    }
    return result;
}

bool IsPersistent(const IConstObjectInfo& object)
{
    // Absent gives true, 0 gives false and 1 gives true.
    double persistent = 1;
    return !ReadParamAttribute(object.GetMetadata(), "persistent", persistent) || persistent > 0;
}

bool IsReadOnly(const IConstObjectInfo& object) { return AttributeAbove0(object, "read_only"); }

bool IsReference(const IConstObjectInfo& object) { return AttributeAbove0(object, "is_reference"); }

// An object without a descriptor has no priority and waits for the second restoring pass.
bool HasPersistencePriority(Runtime::IDynamicObject& object)
{
    const IConstObjectInfo* info = InfoOf(object);
    return info && AttributeAbove0(*info, "persistence_priority");
}

// Asks for the writable interface, which can make a metadata that shares its attributes with
// copies take a private copy first. The proxy has to go back to this same metadata under the
// CaptureParam id.
ICaptureParam* GetLockedAttribute(const Runtime::INamedObjectsFactory* metadata)
{
    if (!metadata)
        return nullptr;
    return static_cast<ICaptureParam*>(metadata->CreateObject("locked", InterfaceIds::CaptureParam, nullptr));
}

// `|=` evaluates each call, whereas `||` would stop at the first kind found and leave further
// writable kinds of the object unset.
bool ResetToDefaults(Runtime::IDynamicObject& object)
{
    bool any = false;
    any |= ResetKind<ICaptureParam>(object);
    any |= ResetKind<ICaptureString>(object);
    any |= ResetKind<ICaptureCurve>(object);
    any |= ResetKind<ICaptureSurface>(object);
    any |= ResetKind<ICaptureCustomProperty>(object);
    return any;
}

} // namespace Velmo::DataModel
