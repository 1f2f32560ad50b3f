#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Connect.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/MetaAttributes.h"
#include "Velmo/DataModel/Objects/ModelValueSerializer.h"
#include "Velmo/Serialization/RuntimeDeSerializer.h"
#include "Velmo/Serialization/TypeSerializer.h"

namespace Velmo::DataModel
{

// Writes the value of one curve, surface or custom property as a typed object ("isNull",
// "type" and its content), so that a reader can create it back by class id. The object is
// not owned and must outlive the serializer. Same thread as the object.
template <class I>
class ModelTypedValueSerializer;

template <class T, class Info>
class ModelTypedValueSerializer<TIConstCaptureObject<const T&, Info>> : public virtual Serialization::IValueSerialize
{
public:
    explicit ModelTypedValueSerializer(const TIConstCaptureObject<const T&, Info>& object) : readObject(object) {}
    ModelTypedValueSerializer(const ModelTypedValueSerializer&) = delete;
    ModelTypedValueSerializer& operator=(const ModelTypedValueSerializer&) = delete;

    bool SerializeValue(Serialization::IWriteDataStream& stream) const override
    {
        const Serialization::CTypeSerializer value(&readObject.GetValue());
        return stream.WriteObject(Detail::ModelValueName, value);
    }

private:
    const TIConstCaptureObject<const T&, Info>& readObject;
};

// Writes and reads the value of one writable curve, surface or custom property.
//
// Reading builds a new value of the stored class, except that it starts from a copy of the
// current value when a partial stream stores no "type" (the stored content completes the
// current value) or when the object's metadata marks it "is_reference". The object copies
// what was read. A value that cannot be read (missing, unknown class, bad content) resets the
// object to its descriptor's default on a full stream and fails; a partial stream keeps it.
//
// `postCreate` hears of each value created from a stored class before it reads its content;
// `connectTarget` is connected to the object's descriptor before each read. They are
// usually the two faces of one callback; neither is owned, both may be null.
template <class I>
class ModelTypedValueDeSerializer;

template <class T, class Info>
class ModelTypedValueDeSerializer<TICaptureObject<const T&, Info>>
    : public ModelTypedValueSerializer<TIConstCaptureObject<const T&, Info>>,
      public virtual Serialization::IValueSerializable
{
public:
    explicit ModelTypedValueDeSerializer(TICaptureObject<const T&, Info>& object,
                                         Core::TIArgCommand<T*>* postCreate = nullptr,
                                         Core::TIConnect<const Info>* connectTarget = nullptr)
        : ModelTypedValueSerializer<TIConstCaptureObject<const T&, Info>>(object), writeObject(object),
          postCreate(postCreate), connectTarget(connectTarget)
    {
    }

    bool DeSerializeValue(const Serialization::IReadDataStream& stream) override
    {
        const bool partial = stream.IsPartial();
        Serialization::CTypeDeSerializerTester tester;
        stream.ReadObject(Detail::ModelValueName, tester);

        const bool completesCurrent = tester.HasRun() && partial && !tester.HasType();
        T* start = completesCurrent || IsReference(writeObject.GetInfo()) ? writeObject.GetValue().Clone() : nullptr;

        if (connectTarget != nullptr)
            connectTarget->Connect(writeObject.GetInfo());

        // The slot is not owned by the reader: the starting copy and the value read are
        // released below, each once.
        T* value = start;
        Serialization::TRuntimeDeSerializer<T> reader(&value, postCreate, 0);
        const bool read = stream.ReadObject(Detail::ModelValueName, reader);
        if (read && value != nullptr)
        {
            OnValueRead(*value);
            writeObject.SetValue(*value);
        }
        else if (!partial)
            writeObject.SetValue(DefaultOf(writeObject.GetInfo()));

        if (value != start)
            delete value;
        delete start;
        return read || partial;
    }

protected:
    // Called with each value read, before the object takes a copy of it.
    virtual void OnValueRead(T& value) {}

private:
    static const T& DefaultOf(const Info& info)
    {
        if constexpr (requires { info.GetDefaultValue(); })
            return info.GetDefaultValue();
        else
            return info.GetDefaultFunction();
    }

    TICaptureObject<const T&, Info>& writeObject;
    Core::TIArgCommand<T*>* postCreate;
    Core::TIConnect<const Info>* connectTarget;
};

} // namespace Velmo::DataModel
