#pragma once

// Serializers of the plug-in's input and output objects inside the plug-in state. Each one is
// built on the stack around a collection it does not own, handed to WriteObject/ReadObject
// under the state's key and dropped afterwards.
//
// Keys inside each child object: "count" (int) and one item per object, the item prefix
// ("p", "s" or "obj") followed by the decimal index; every item may carry its descriptor's
// metadata as the object "<item>.meta". Output parameters store only that metadata.
//
// Readers walk the current collection: a stored count plays no part, surplus stored items are
// ignored, and an item that is missing (or unreadable) returns to its descriptor's default,
// unless the stream is partial, where it keeps its value. An item the persistency policy
// keeps out of the stream's context is left alone whether stored or not. A reader fails only
// when "count" is missing from a complete stream; the caller then reruns it on an empty
// stream to reset every item.

#include <memory>
#include <type_traits>

#include "Velmo/Audio/Plugin/MTRefCountCaptureObjectFactory.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Connect.h"
#include "Velmo/DataModel/CaptureObjectFactory.h"
#include "Velmo/DataModel/Objects/CaptureObjectKind.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/MetaAttributes.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/RuntimeDeSerializer.h"
#include "Velmo/Serialization/Serializable.h"
#include "Velmo/Serialization/TypeSerializer.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio::Plugin
{

// The parameter objects a host adapter gives the internals at connection, in plug-in
// parameter order (index 0 the master bypass).
using InputParamObjects = Containers::IVector<DataModel::ICaptureParam>;
using OutputParamObjects = Containers::IConstVector<DataModel::IConstCaptureParam>;

// The internals' input object collections, seen through their writable factory interfaces.
template <class T, class IConstInfo>
using TInputObjectFactories = Containers::IVector<DataModel::TICaptureObjectFactory<T, IConstInfo>>;
using InputStringFactories = TInputObjectFactories<const char*, DataModel::Objects::IConstStringInfo>;

// Hears of the values an object-collection reader makes: Connect with the descriptor of the
// object about to be read, Execute with every value object created for it (before the value
// reads its content; the value is not the callback's to keep or destroy), and ItemDone with
// the object's index and the value it is about to take (null when it keeps its value).
template <class V, class Info>
class IPostCreateCallBack : public virtual Core::TIConnect<const Info>, public virtual Core::TIArgCommand<V*>
{
public:
    virtual void ItemDone(int index, V* value) = 0;
};

namespace Detail
{

// "<prefix><index>" in a small fixed buffer.
class CItemKey
{
public:
    CItemKey(const char* prefix, int index);
    const char* Get() const { return text; }

private:
    char text[32];
};

const DataModel::IDataModelPersistencyPolicy* StatePolicy();
void LogMissingCount(const char* prefix);

// Writes "count" and, for each object of `objects` whose metadata lets it be saved in the
// stream's context, its item under "<prefix><index>" through `write` (object, key) -> bool.
// The results of the writes combined.
template <class Objects, class Write>
bool WriteItems(Serialization::IWriteDataStream& stream, const Objects& objects, const char* prefix, Write write)
{
    const int count = objects.GetCount();
    if (count <= 0)
        return true;
    bool result = stream.WriteInt("count", count);
    for (int i = 0; i < count; ++i)
    {
        const auto* object = objects.GetAt(i);
        if (object == nullptr)
            continue;
        const CItemKey key(prefix, i);
        if (!DataModel::SaveMetadata(stream, key.Get(), &object->GetInfo(), StatePolicy()))
            continue;
        result = write(*object, key.Get()) && result;
    }
    return result;
}

// Reads, for each object of `objects` whose metadata lets it be restored, its item through
// `read` (object, index, key, partial). The stored count is not used; true when it is there or
// the stream is partial (a complete stream without it is logged).
template <class Objects, class Read>
bool ReadItems(const Serialization::IReadDataStream& stream, Objects& objects, const char* prefix, Read read)
{
    const int count = objects.GetCount();
    if (count <= 0)
        return true;
    std::int32_t storedCount = 0;
    const bool hasCount = stream.ReadInt("count", &storedCount);
    const bool partial = stream.IsPartial();
    for (int i = 0; i < count; ++i)
    {
        auto* object = objects.GetAt(i);
        if (object == nullptr)
            continue;
        const CItemKey key(prefix, i);
        if (!DataModel::RestoreMetadata(stream, key.Get(), &object->GetInfo(), StatePolicy()))
            continue;
        read(*object, i, key.Get(), partial);
    }
    if (!hasCount && !partial)
        LogMissingCount(prefix);
    return hasCount || partial;
}

// Takes `value` (owned) as the object's value: the plug-in's own factories take it over
// without a copy; any other object copies it and the value is destroyed.
template <class T, class IConstInfo>
void TakeValue(DataModel::TICaptureObjectFactory<T, IConstInfo>& object, std::remove_cvref_t<T>* value)
{
    using CInfo = decltype(DataModel::TCaptureObjectKind<IConstInfo>::MakeEmptyInfo());
    if (auto* factory = dynamic_cast<TMTRefCountCaptureObjectFactory<T, IConstInfo, CInfo>*>(&object))
        factory->TakeValue(*value);
    else
    {
        object.SetValue(*value);
        delete value;
    }
}

} // namespace Detail

// "inputParams": each parameter's value as a double.
class CInputParamsSerializer : public virtual Serialization::ISerializable
{
public:
    explicit CInputParamsSerializer(InputParamObjects& params) : params(params) {}

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // A stored NaN counts as a missing value.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    InputParamObjects& params;
};

// "inputStrings", writing: each string's text.
class CInputStringsSerializer : public virtual Serialization::ISerialize
{
public:
    explicit CInputStringsSerializer(const InputStringFactories& strings) : strings(strings) {}

    bool Serialize(Serialization::IWriteDataStream& stream) const override;

private:
    const InputStringFactories& strings;
};

// "inputStrings", reading.
class CInputStringsDeSerializer : public virtual Serialization::IDeSerialize
{
public:
    explicit CInputStringsDeSerializer(InputStringFactories& strings) : strings(strings) {}

    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    InputStringFactories& strings;
};

// "outputParams": only the metadata of each output parameter; always succeeds.
class COutputParamsMetadataSerializer : public virtual Serialization::ISerializable
{
public:
    explicit COutputParamsMetadataSerializer(const OutputParamObjects& params) : params(params) {}

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    const OutputParamObjects& params;
};

// "inputCurves", "inputSurfaces", "inputCustomProperties", writing: each object's current
// value as a typed object ("isNull", "type", content).
template <class T, class IConstInfo>
class TInputObjectsSerializer : public virtual Serialization::ISerialize
{
public:
    using Factories = TInputObjectFactories<T, IConstInfo>;

    explicit TInputObjectsSerializer(const Factories& objects) : objects(objects) {}

    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        return Detail::WriteItems(stream, objects, "obj", [&stream](const auto& object, const char* key) {
            const std::unique_ptr<const std::remove_cvref_t<T>> value(object.GetValue());
            const Serialization::CTypeSerializer typed(value.get());
            return stream.WriteObject(key, typed);
        });
    }

private:
    const Factories& objects;
};

// Reading the same keys. A reference object (metadata "is_reference" above 0) whose stored
// value has the class of its current value reads into a copy of that value; any other stored
// value is created anew through the factory registry. A stored null keeps the value. An item
// whose class cannot be created or read gets the descriptor's default in a complete stream and
// keeps its value in a partial one.
template <class T, class IConstInfo>
class TInputObjectsDeSerializer : public virtual Serialization::IDeSerialize
{
public:
    using Value = std::remove_cvref_t<T>;
    using Factories = TInputObjectFactories<T, IConstInfo>;
    using Callback = IPostCreateCallBack<Value, IConstInfo>;

    // The callback is not owned and may be null.
    explicit TInputObjectsDeSerializer(Factories& objects, Callback* callback = nullptr)
        : objects(objects), callback(callback)
    {
    }

    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        return Detail::ReadItems(stream, objects, "obj",
                                 [this, &stream](auto& object, int index, const char* key, bool partial) {
                                     ReadItem(stream, partial, object, object.GetInfo(), index, key);
                                 });
    }

private:
    void ReadItem(const Serialization::IReadDataStream& stream, bool partial,
                  DataModel::TICaptureObjectFactory<T, IConstInfo>& object, const IConstInfo& info, int index,
                  const char* key)
    {
        Serialization::CTypeDeSerializerTester probe;
        stream.ReadObject(key, probe);
        // The starting value is a private copy, so the shared value is never read into in
        // place while other threads may hold it.
        Value* start = nullptr;
        if ((probe.HasRun() && probe.WasPartial() && !probe.HasType()) || DataModel::IsReference(info))
            start = object.GetValue();
        if (callback != nullptr)
            callback->Connect(info);

        Value* held = start;
        Serialization::TRuntimeDeSerializer<Value> reader(&held, callback, 1);
        const bool read = stream.ReadObject(key, reader);
        Value* result = held;
        if (!read)
        {
            if (!partial)
            {
                delete held;
                result = DataModel::TCaptureObjectKind<IConstInfo>::GetDefault(info).Clone();
                if (callback != nullptr)
                    callback->Execute(result);
            }
            else if (held != nullptr && held == start)
            {
                // Nothing was read into the copy: the object keeps its own value.
                delete held;
                result = nullptr;
            }
        }
        if (callback != nullptr)
            callback->ItemDone(index, result);
        if (result != nullptr)
            Detail::TakeValue<T, IConstInfo>(object, result);
    }

    Factories& objects;
    Callback* callback;
};

using CInputCurvesSerializer = TInputObjectsSerializer<const Math::IFunction&, DataModel::Objects::IConstCurveInfo>;
using CInputSurfacesSerializer =
    TInputObjectsSerializer<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo>;
using CInputCustomPropertiesSerializer =
    TInputObjectsSerializer<const DataModel::Objects::IDynamicPropertyValue&,
                            DataModel::Objects::IConstCustomPropertyInfo>;
using CInputCurvesDeSerializer =
    TInputObjectsDeSerializer<const Math::IFunction&, DataModel::Objects::IConstCurveInfo>;
using CInputSurfacesDeSerializer =
    TInputObjectsDeSerializer<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo>;
using CInputCustomPropertiesDeSerializer =
    TInputObjectsDeSerializer<const DataModel::Objects::IDynamicPropertyValue&,
                              DataModel::Objects::IConstCustomPropertyInfo>;

extern template class TInputObjectsSerializer<const Math::IFunction&, DataModel::Objects::IConstCurveInfo>;
extern template class TInputObjectsSerializer<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo>;
extern template class TInputObjectsSerializer<const DataModel::Objects::IDynamicPropertyValue&,
                                              DataModel::Objects::IConstCustomPropertyInfo>;
extern template class TInputObjectsDeSerializer<const Math::IFunction&, DataModel::Objects::IConstCurveInfo>;
extern template class TInputObjectsDeSerializer<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo>;
extern template class TInputObjectsDeSerializer<const DataModel::Objects::IDynamicPropertyValue&,
                                                DataModel::Objects::IConstCustomPropertyInfo>;

} // namespace Velmo::Audio::Plugin
