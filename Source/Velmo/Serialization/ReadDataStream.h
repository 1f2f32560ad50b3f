#pragma once

#include <cstdint>

namespace Velmo::Serialization {

class IDeSerialize;

// Reader of a flat set of named values; nesting comes from values that are objects.
// Names are NUL-terminated UTF-8 texts. A read of a missing name, or of a value stored
// with another type, returns false and leaves its output untouched. Texts and byte
// blocks handed out are `new char[]` arrays that the caller frees with delete[] (a block
// as `delete[] static_cast<char*>(data)`).
class IReadDataStream
{
public:
    // True when the stream holds only part of the values: readers then keep their
    // current value where one is missing.
    virtual bool IsPartial() const = 0;
    // Lets `object` read itself from the nested object stored under `name`.
    virtual bool ReadObject(const char* name, IDeSerialize& object) const = 0;
    virtual bool ReadBinary(const char* name, void** data, std::uint64_t* size) const = 0;
    virtual bool ReadBinary(const char* name, void** data, std::int32_t* size) const = 0;
    virtual bool ReadString(const char* name, char** text) const = 0;
    virtual bool ReadDouble(const char* name, double* value) const = 0;
    virtual bool ReadFloat(const char* name, float* value) const = 0;
    virtual bool ReadInt64(const char* name, std::int64_t* value) const = 0;
    virtual bool ReadInt(const char* name, std::int32_t* value) const = 0;
    virtual bool ReadBool(const char* name, bool* value) const = 0;
    // Copies a byte block into `buffer`. A null `buffer` only sets `*size` to the length;
    // a buffer smaller than the block sets `*size` to the length and fails.
    virtual bool CopyBinary(const char* name, void* buffer, std::uint64_t* size) const = 0;
    // Opaque pointer chosen by the creator of the stream (may be null), so that an object
    // reading itself can reach its environment.
    virtual const void* GetContext() const = 0;
    virtual ~IReadDataStream() = default;
};

} // namespace Velmo::Serialization
