#pragma once

#include <cstdint>

#include "Velmo/Serialization/DataBuffer.h"

namespace Velmo::Serialization {

class IDeSerialize;
class ISerialize;
class CIncrementalMemDataObject;

// One typed value of an incremental snapshot. Type codes and the strict reads are those of
// the in-memory data buffer: a read succeeds only for the stored type and, for numbers, the
// type's exact size. Values are shared between snapshots by reference to their entry, never
// copied, so a buffer is written once and then only read.
// Not copyable; owns its data (an Object value owns its nested snapshot).
class CIncrementalDataBuffer
{
public:
    explicit CIncrementalDataBuffer(const void* context);
    CIncrementalDataBuffer(const CIncrementalDataBuffer&) = delete;
    CIncrementalDataBuffer& operator=(const CIncrementalDataBuffer&) = delete;
    virtual ~CIncrementalDataBuffer();

    virtual bool ReadObject(IDeSerialize& object) const;
    virtual bool ReadBinary(void** data, std::uint64_t* size) const;
    virtual bool ReadBinary(void** data, std::int32_t* size) const;
    virtual bool ReadString(char** text) const;
    virtual bool ReadDouble(double* value) const;
    virtual bool ReadFloat(float* value) const;
    virtual bool ReadInt64(std::int64_t* value) const;
    virtual bool ReadInt(std::int32_t* value) const;
    virtual bool ReadBool(bool* value) const;
    // Bytes only. A null `buffer` asks for the size; a too small one gets the size and fails.
    virtual bool CopyBinary(void* buffer, std::uint64_t* size) const;

    // Replaces the value by a nested snapshot that `object` fills. The nested snapshot is
    // built against the nested snapshot of `baseValue` when that holds one. `*unchanged`
    // tells whether the nested snapshot equals its base, in which case the caller shares the
    // base's value instead of this one.
    virtual bool WriteObject(const ISerialize& object, const CIncrementalDataBuffer* baseValue, bool* unchanged);
    virtual bool WriteBinary(const void* data, std::uint64_t size);
    virtual bool WriteString(const char* text);
    virtual bool WriteDouble(const double& value);
    virtual bool WriteFloat(const float& value);
    virtual bool WriteInt64(const std::int64_t& value);
    virtual bool WriteInt(const std::int32_t& value);
    virtual bool WriteBool(const bool& value);

    // Typed setter: frees what the buffer held (deleting a nested object), then holds a
    // copy of the value's bytes with the value's type. A null pointer changes nothing and
    // answers false.
    bool SetInt(const std::int32_t* value);

    // True when the value has that type and equals the argument; a null text or block
    // equals a value without data.
    virtual bool IsEqual(const void* data, std::uint64_t size) const;
    virtual bool IsEqual(const char* text) const;
    virtual bool IsEqual(const double* value) const;
    virtual bool IsEqual(const float* value) const;
    virtual bool IsEqual(const std::int64_t* value) const;
    virtual bool IsEqual(const std::int32_t* value) const;
    virtual bool IsEqual(const bool* value) const;

    DataBufferType GetType() const { return m_type; }
    // The nested snapshot of an Object value, else null.
    CIncrementalMemDataObject* GetObject() const;
    // Makes this an Object value owning `object` (differences are assembled this way).
    void AdoptObject(CIncrementalMemDataObject* object);

private:
    void FreeData();
    bool WriteNumber(DataBufferType type, const void* value, std::uint64_t size);
    bool ReadNumber(DataBufferType type, void* value, std::uint64_t size) const;
    bool IsEqualNumber(DataBufferType type, const void* value, std::uint64_t size) const;

    std::uint64_t m_length = 0;
    DataBufferType m_type = DataBufferType::None;
    void* m_data = nullptr;
    const void* m_context;
};

} // namespace Velmo::Serialization
