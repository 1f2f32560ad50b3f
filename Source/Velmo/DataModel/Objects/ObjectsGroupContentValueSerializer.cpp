/*
 * Stores a group's value as one nested object under ModelValueName, leaving the members to the
 * content serializers. Reading normally makes one pass, in which the stream calls the content
 * reader. If that call never comes, a second pass runs over an empty stream so that the members
 * still see their values as missing.
 */
#include "Velmo/DataModel/Objects/ObjectsGroupContentValueSerializer.h"

#include "Velmo/DataModel/Objects/ModelValueSerializer.h"
#include "Velmo/DataModel/Objects/ObjectsGroupContentSerializer.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::DataModel
{

namespace
{

// A stream that holds nothing, with a given partial flag and context.
class CEmptyReadStream : public Serialization::IReadDataStream
{
public:
    CEmptyReadStream(bool partial, const void* context) : partial(partial), context(context) {}

    // Passed on from the original stream, because members decide by this flag how to treat a
    // missing value.
    bool IsPartial() const override { return partial; }
    // Every read reports a miss and leaves its outputs untouched.
    bool ReadObject(const char*, Serialization::IDeSerialize&) const override { return false; }
    bool ReadBinary(const char*, void**, std::uint64_t*) const override { return false; }
    bool ReadBinary(const char*, void**, std::int32_t*) const override { return false; }
    bool ReadString(const char*, char**) const override { return false; }
    bool ReadDouble(const char*, double*) const override { return false; }
    bool ReadFloat(const char*, float*) const override { return false; }
    bool ReadInt64(const char*, std::int64_t*) const override { return false; }
    bool ReadInt(const char*, std::int32_t*) const override { return false; }
    bool ReadBool(const char*, bool*) const override { return false; }
    bool CopyBinary(const char*, void*, std::uint64_t*) const override { return false; }
    const void* GetContext() const override { return context; }

private:
    bool partial;
    const void* context;
};

} // namespace

bool CObjectsGroupContentValueSerializer::SerializeValue(Serialization::IWriteDataStream& stream) const
{
    const CObjectsGroupContentSerializer content(&readGroup, policy);
    return stream.WriteObject(Detail::ModelValueName, content);
}

bool CObjectsGroupContentValueDeSerializer::DeSerializeValue(const Serialization::IReadDataStream& stream)
{
    CObjectsGroupContentDeSerializer content(&writeGroup, GetPolicy());
    const bool read = stream.ReadObject(Detail::ModelValueName, content);
    // Tests whether the reader was called, not whether reading succeeded. An object that was
    // present but failed in part is not run again, which would treat the members already read as
    // missing.
    if (!content.WasFound())
    {
        const CEmptyReadStream empty(stream.IsPartial(), stream.GetContext());
        content.DeSerialize(empty);
    }
    // The outcome of the empty pass is ignored, so a missing object still reports false.
    return read;
}

} // namespace Velmo::DataModel
