#pragma once

#include <cstdint>

namespace Velmo::Serialization {

class ISerialize;

// Writer of a flat set of named values; writing a name again replaces its value.
class IWriteDataStream
{
public:
    // Stores a nested object under `name` and lets `object` fill it.
    virtual bool WriteObject(const char* name, const ISerialize& object) = 0;
    virtual bool WriteBinary(const char* name, const void* data, std::uint64_t size) = 0;
    virtual bool WriteString(const char* name, const char* text) = 0;
    virtual bool WriteDouble(const char* name, const double& value) = 0;
    virtual bool WriteFloat(const char* name, const float& value) = 0;
    virtual bool WriteInt64(const char* name, const std::int64_t& value) = 0;
    virtual bool WriteInt(const char* name, const std::int32_t& value) = 0;
    virtual bool WriteBool(const char* name, const bool& value) = 0;
    // Same context as IReadDataStream::GetContext.
    virtual const void* GetContext() const = 0;
    virtual ~IWriteDataStream() = default;
};

} // namespace Velmo::Serialization
