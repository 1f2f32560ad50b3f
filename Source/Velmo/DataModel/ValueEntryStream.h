#pragma once

#include <cstdint>

#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::DataModel
{

// One entry of a stream seen as a stream of its own: a value serializer writes its single
// value under whatever name it likes, and the value lands under the entry's name in the
// target stream. The target and the name are not owned and must outlive the adapter.
class CValueEntryWriteStream : public Serialization::IWriteDataStream
{
public:
    CValueEntryWriteStream(Serialization::IWriteDataStream& target, const char* name) : target(target), name(name) {}

    bool WriteObject(const char*, const Serialization::ISerialize& object) override
    {
        return target.WriteObject(name, object);
    }
    bool WriteBinary(const char*, const void* data, std::uint64_t size) override
    {
        return target.WriteBinary(name, data, size);
    }
    bool WriteString(const char*, const char* text) override { return target.WriteString(name, text); }
    bool WriteDouble(const char*, const double& value) override { return target.WriteDouble(name, value); }
    bool WriteFloat(const char*, const float& value) override { return target.WriteFloat(name, value); }
    bool WriteInt64(const char*, const std::int64_t& value) override { return target.WriteInt64(name, value); }
    bool WriteInt(const char*, const std::int32_t& value) override { return target.WriteInt(name, value); }
    bool WriteBool(const char*, const bool& value) override { return target.WriteBool(name, value); }
    const void* GetContext() const override { return target.GetContext(); }

private:
    Serialization::IWriteDataStream& target;
    const char* name;
};

// The read counterpart: every read, whatever name it asks for, reads the entry.
class CValueEntryReadStream : public Serialization::IReadDataStream
{
public:
    CValueEntryReadStream(const Serialization::IReadDataStream& source, const char* name)
        : source(source), name(name)
    {
    }

    bool IsPartial() const override { return source.IsPartial(); }
    bool ReadObject(const char*, Serialization::IDeSerialize& object) const override
    {
        return source.ReadObject(name, object);
    }
    bool ReadBinary(const char*, void** data, std::uint64_t* size) const override
    {
        return source.ReadBinary(name, data, size);
    }
    bool ReadBinary(const char*, void** data, std::int32_t* size) const override
    {
        return source.ReadBinary(name, data, size);
    }
    bool ReadString(const char*, char** text) const override { return source.ReadString(name, text); }
    bool ReadDouble(const char*, double* value) const override { return source.ReadDouble(name, value); }
    bool ReadFloat(const char*, float* value) const override { return source.ReadFloat(name, value); }
    bool ReadInt64(const char*, std::int64_t* value) const override { return source.ReadInt64(name, value); }
    bool ReadInt(const char*, std::int32_t* value) const override { return source.ReadInt(name, value); }
    bool ReadBool(const char*, bool* value) const override { return source.ReadBool(name, value); }
    bool CopyBinary(const char*, void* buffer, std::uint64_t* size) const override
    {
        return source.CopyBinary(name, buffer, size);
    }
    const void* GetContext() const override { return source.GetContext(); }

private:
    const Serialization::IReadDataStream& source;
    const char* name;
};

} // namespace Velmo::DataModel
