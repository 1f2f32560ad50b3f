#pragma once

#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Serialization/ValueSerializable.h"

namespace Velmo::DataModel::Objects
{

// Value writers and readers of param and string metadata attributes. The value is written
// as one double or one text; callers hand in a stream that files it under the attribute's
// name (CValueEntryWriteStream). They run where the attribute may be touched: under the
// metadata's lock, through its proxies. Neither owns its object.
class CParamAttributeSerializer : public virtual Serialization::IValueSerialize
{
public:
    explicit CParamAttributeSerializer(const IConstCaptureParam& param) : param(param) {}
    bool SerializeValue(Serialization::IWriteDataStream& stream) const override;

private:
    const IConstCaptureParam& param;
};

// A value that cannot be read resets the param to its default on a full stream (result
// false) and leaves it on a partial one (result true).
class CParamAttributeDeSerializer : public CParamAttributeSerializer, public virtual Serialization::IValueSerializable
{
public:
    explicit CParamAttributeDeSerializer(ICaptureParam& param) : CParamAttributeSerializer(param), param(param) {}
    bool DeSerializeValue(const Serialization::IReadDataStream& stream) override;

private:
    ICaptureParam& param;
};

class CStringAttributeSerializer : public virtual Serialization::IValueSerialize
{
public:
    explicit CStringAttributeSerializer(const IConstCaptureString& text) : text(text) {}
    bool SerializeValue(Serialization::IWriteDataStream& stream) const override;

private:
    const IConstCaptureString& text;
};

// Same missing-value rule as the param reader, the default being the info's default text.
class CStringAttributeDeSerializer : public CStringAttributeSerializer,
                                     public virtual Serialization::IValueSerializable
{
public:
    explicit CStringAttributeDeSerializer(ICaptureString& text) : CStringAttributeSerializer(text), text(text) {}
    bool DeSerializeValue(const Serialization::IReadDataStream& stream) override;

private:
    ICaptureString& text;
};

} // namespace Velmo::DataModel::Objects
