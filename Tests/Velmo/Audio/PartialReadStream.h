/*
 * Wraps an in-memory data object so that a reader treats it as a partial stream. Each read is
 * forwarded unchanged together with its success flag; what differs is the answer to IsPartial.
 * Tests can thus hand over a few values and leave the reader's others as they are.
 */
#pragma once

#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/ReadDataStream.h"

namespace Velmo::Tests
{

// Reads the values of a data object as a partial stream: what it lacks keeps its current
// value in the reader.
class CPartialReadStream : public Serialization::IReadDataStream
{
public:
    explicit CPartialReadStream(const Serialization::CMemDataObject& values) : values(values) {}
    bool IsPartial() const override { return true; }
    // The data object does the nested read itself and is not given this wrapper, so the nested
    // object does not get this stream from here.
    bool ReadObject(const char* name, Serialization::IDeSerialize& object) const override
    {
        return values.ReadObject(name, object);
    }
    bool ReadBinary(const char* name, void** data, std::uint64_t* size) const override
    {
        return values.ReadBinary(name, data, size);
    }
    bool ReadBinary(const char* name, void** data, std::int32_t* size) const override
    {
        return values.ReadBinary(name, data, size);
    }
    bool ReadString(const char* name, char** text) const override { return values.ReadString(name, text); }
    bool ReadDouble(const char* name, double* value) const override { return values.ReadDouble(name, value); }
    bool ReadFloat(const char* name, float* value) const override { return values.ReadFloat(name, value); }
    bool ReadInt64(const char* name, std::int64_t* value) const override { return values.ReadInt64(name, value); }
    bool ReadInt(const char* name, std::int32_t* value) const override { return values.ReadInt(name, value); }
    bool ReadBool(const char* name, bool* value) const override { return values.ReadBool(name, value); }
    bool CopyBinary(const char* name, void* buffer, std::uint64_t* size) const override
    {
        return values.CopyBinary(name, buffer, size);
    }
    const void* GetContext() const override { return nullptr; }

private:
    // A reference, not a copy: the data object must outlive the stream, and later changes to it
    // show in later reads.
    const Serialization::CMemDataObject& values;
};

} // namespace Velmo::Tests
