/*
 * Declares reading and writing of a single value whose name the holder already knows, so callers
 * pass only the data. Reads and writes report success as a bool, and read results come back
 * through the pointer or object arguments. The stream attribute adapters implement the two faces
 * by forwarding to a named stream value.
 */
#pragma once

#include <cstdint>

namespace Velmo::Serialization {

class IDeSerialize;
class ISerialize;

// Read face of one stored value: the reads of IReadDataStream without a name.
class IReadDataHolder
{
public:
    virtual bool IsPartial() const = 0;
    virtual bool ReadObject(IDeSerialize& object) const = 0;
    virtual bool ReadBinary(void** data, std::uint64_t* size) const = 0;
    virtual bool ReadBinary(void** data, std::int32_t* size) const = 0;
    virtual bool ReadString(char** text) const = 0;
    virtual bool ReadDouble(double* value) const = 0;
    virtual bool ReadFloat(float* value) const = 0;
    virtual bool ReadInt64(std::int64_t* value) const = 0;
    virtual bool ReadInt(std::int32_t* value) const = 0;
    virtual bool ReadBool(bool* value) const = 0;
    virtual const void* GetContext() const = 0;
    virtual ~IReadDataHolder() = default;
};

// Write face of one stored value: every write replaces the value.
class IWriteDataHolder
{
public:
    virtual bool WriteObject(const ISerialize& object) = 0;
    virtual bool WriteBinary(const void* data, std::uint64_t size) = 0;
    virtual bool WriteString(const char* text) = 0;
    virtual bool WriteDouble(const double& value) = 0;
    virtual bool WriteFloat(const float& value) = 0;
    virtual bool WriteInt64(const std::int64_t& value) = 0;
    virtual bool WriteInt(const std::int32_t& value) = 0;
    virtual bool WriteBool(const bool& value) = 0;
    virtual ~IWriteDataHolder() = default;
};

// Virtual inheritance keeps one copy of each face when a class also derives from it by another
// path, such as through an adapter.
class IReadWriteDataHolder : public virtual IReadDataHolder, public virtual IWriteDataHolder
{
};

} // namespace Velmo::Serialization
