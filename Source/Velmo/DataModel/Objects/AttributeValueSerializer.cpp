/*
 * Writes a param's number or a string's text as one entry and reads it back into an object of the
 * same kind. Both readers try the stream first; after a failed read, the kind of stream decides
 * between keeping the current value and storing the descriptor's default.
 */
#include "Velmo/DataModel/Objects/AttributeValueSerializer.h"

#include <memory>

#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ConstStringInfo.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::DataModel::Objects
{

namespace
{
constexpr char ValueName[] = "value";
}

bool CParamAttributeSerializer::SerializeValue(Serialization::IWriteDataStream& stream) const
{
    return stream.WriteDouble(ValueName, param.GetValue());
}

bool CParamAttributeDeSerializer::DeSerializeValue(const Serialization::IReadDataStream& stream)
{
    double value = 0;
    if (stream.ReadDouble(ValueName, &value))
    {
        param.SetValue(value);
        return true;
    }
    // Without this test, a partial stream that lacks the entry would overwrite the current value
    // with the default.
    if (stream.IsPartial())
        return true;
    param.SetValue(param.GetInfo().GetDefault());
    return false;
}

bool CStringAttributeSerializer::SerializeValue(Serialization::IWriteDataStream& stream) const
{
    std::unique_ptr<char[]> value(text.GetValueAsText());
    return stream.WriteString(ValueName, value.get());
}

bool CStringAttributeDeSerializer::DeSerializeValue(const Serialization::IReadDataStream& stream)
{
    char* value = nullptr;
    if (stream.ReadString(ValueName, &value))
    {
        // ReadString() hands over the array, so it is owned before SetValue() runs and is freed on
        // return.
        std::unique_ptr<char[]> owned(value);
        text.SetValue(owned.get());
        return true;
    }
    if (stream.IsPartial())
        return true;
    text.SetValue(text.GetInfo().GetDefaultValue());
    return false;
}

} // namespace Velmo::DataModel::Objects
