#pragma once

#include <memory>
#include <type_traits>

#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/StoredParamValue.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/ValueSerializable.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::DataModel
{

namespace Detail
{
// The name under which a value serializer files its one value; whoever stores the value
// decides where it lands (CValueEntryWriteStream puts it under the object's id).
inline constexpr char ModelValueName[] = "value";
} // namespace Detail

// Writes the value of one param (a double) or string (a text). The object is not owned and
// must outlive the serializer. Same thread as the object.
template <class I>
class ModelValueSerializer;

template <class T, class Info>
class ModelValueSerializer<TIConstCaptureObject<T, Info>> : public virtual Serialization::IValueSerialize
{
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, const char*>, "params and strings only");

public:
    explicit ModelValueSerializer(const TIConstCaptureObject<T, Info>& object) : readObject(object) {}
    ModelValueSerializer(const ModelValueSerializer&) = delete;
    ModelValueSerializer& operator=(const ModelValueSerializer&) = delete;

    bool SerializeValue(Serialization::IWriteDataStream& stream) const override
    {
        if constexpr (std::is_same_v<T, double>)
            return stream.WriteDouble(Detail::ModelValueName, readObject.GetValue());
        else
            return stream.WriteString(Detail::ModelValueName, readObject.GetValue());
    }

private:
    const TIConstCaptureObject<T, Info>& readObject;
};

// Writes and reads the value of one writable param or string. A value missing from a full
// stream resets the object to its descriptor's default and fails; a partial stream keeps the
// current value and succeeds. A param's value read is limited to its range, a non-finite
// one replaced by the default (StoredParamValue).
template <class I>
class ModelValueDeSerializer;

template <class T, class Info>
class ModelValueDeSerializer<TICaptureObject<T, Info>> : public ModelValueSerializer<TIConstCaptureObject<T, Info>>,
                                                         public virtual Serialization::IValueSerializable
{
public:
    explicit ModelValueDeSerializer(TICaptureObject<T, Info>& object)
        : ModelValueSerializer<TIConstCaptureObject<T, Info>>(object), writeObject(object)
    {
    }

    bool DeSerializeValue(const Serialization::IReadDataStream& stream) override
    {
        if constexpr (std::is_same_v<T, double>)
        {
            double value = 0;
            if (stream.ReadDouble(Detail::ModelValueName, &value))
            {
                writeObject.SetValue(Objects::StoredParamValue(writeObject.GetInfo(), value));
                return true;
            }
            if (!stream.IsPartial())
                writeObject.SetValue(writeObject.GetInfo().GetDefault());
        }
        else
        {
            char* text = nullptr;
            if (stream.ReadString(Detail::ModelValueName, &text))
            {
                std::unique_ptr<char[]> owned(text);
                writeObject.SetValue(owned.get());
                return true;
            }
            if (!stream.IsPartial())
                writeObject.SetValue(writeObject.GetInfo().GetDefaultValue());
        }
        return stream.IsPartial();
    }

private:
    TICaptureObject<T, Info>& writeObject;
};

} // namespace Velmo::DataModel
