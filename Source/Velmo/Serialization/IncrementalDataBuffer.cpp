/*
 * Stores one value as a type code plus a heap block, or as an owned nested snapshot, behind an
 * untyped pointer. A write first frees the old value, then stores a private copy and records its
 * type, which decides which reads and comparisons can succeed and how the data is deleted. The
 * equality tests let a snapshot share its base's value; an object is compared by writing it
 * against the base's nested snapshot.
 */
#include "Velmo/Serialization/IncrementalDataBuffer.h"

#include <cstring>

#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/IncrementalMemDataObject.h"
#include "Velmo/Serialization/Serialize.h"

namespace Velmo::Serialization {

namespace {

// Length recorded for Object values, whose data is the nested snapshot, not bytes.
constexpr std::uint64_t kObjectLength = 1;

// The array comes from new[], so an owned block must go back through delete[], as in FreeData.
// Array new of unsigned char also aligns the block for a number of that size, which the casts in
// the IsEqual methods rely on.
unsigned char* CopyBytes(const void* data, std::uint64_t size)
{
    unsigned char* copy = new unsigned char[size];
    std::memcpy(copy, data, size);
    return copy;
}

} // namespace

CIncrementalDataBuffer::CIncrementalDataBuffer(const void* context) : m_context(context)
{
}

CIncrementalDataBuffer::~CIncrementalDataBuffer()
{
    FreeData();
}

// The type must be read before it is reset, because m_data is untyped and a snapshot and a byte
// block need different deletes. Deleting a null pointer does nothing, so a second call has no
// effect.
void CIncrementalDataBuffer::FreeData()
{
    if (m_type == DataBufferType::Object)
        delete static_cast<CIncrementalMemDataObject*>(m_data);
    else
        delete[] static_cast<unsigned char*>(m_data);
    m_data = nullptr;
    m_length = 0;
    m_type = DataBufferType::None;
}

CIncrementalMemDataObject* CIncrementalDataBuffer::GetObject() const
{
    return m_type == DataBufferType::Object ? static_cast<CIncrementalMemDataObject*>(m_data) : nullptr;
}

// Takes ownership; `object` must not be the snapshot already held, since that one is deleted
// first.
void CIncrementalDataBuffer::AdoptObject(CIncrementalMemDataObject* object)
{
    FreeData();
    m_type = DataBufferType::Object;
    m_length = kObjectLength;
    m_data = object;
}

bool CIncrementalDataBuffer::ReadObject(IDeSerialize& object) const
{
    const CIncrementalMemDataObject* nested = GetObject();
    return nested != nullptr && object.DeSerialize(*nested);
}

bool CIncrementalDataBuffer::ReadBinary(void** data, std::uint64_t* size) const
{
    if (m_type != DataBufferType::Bytes || data == nullptr || size == nullptr)
        return false;
    // An empty block is a valid value: it reads as null with size 0 and still succeeds.
    if (m_data == nullptr || m_length == 0)
    {
        *data = nullptr;
        *size = 0;
        return true;
    }
    *data = CopyBytes(m_data, m_length);
    *size = m_length;
    return true;
}

bool CIncrementalDataBuffer::ReadBinary(void** data, std::int32_t* size) const
{
    // Tested here because the 64-bit read sees only the address of the local, which is never null.
    if (size == nullptr)
        return false;
    std::uint64_t size64 = 0;
    if (!ReadBinary(data, &size64))
        return false;
    *size = static_cast<std::int32_t>(size64);
    return true;
}

// The stored length counts the terminator, so the copy is a complete C string that the caller
// owns. A stored null text reads back as null with success.
bool CIncrementalDataBuffer::ReadString(char** text) const
{
    if (m_type != DataBufferType::String || text == nullptr)
        return false;
    *text = m_data != nullptr ? reinterpret_cast<char*>(CopyBytes(m_data, m_length)) : nullptr;
    return true;
}

// No conversion takes place: a value written by WriteInt has type Int32, so ReadInt64 on it fails
// and leaves `*value` untouched.
bool CIncrementalDataBuffer::ReadNumber(DataBufferType type, void* value, std::uint64_t size) const
{
    if (m_type != type || m_length != size || m_data == nullptr || value == nullptr)
        return false;
    std::memcpy(value, m_data, size);
    return true;
}

bool CIncrementalDataBuffer::ReadDouble(double* value) const
{
    return ReadNumber(DataBufferType::Float64, value, sizeof(double));
}

bool CIncrementalDataBuffer::ReadFloat(float* value) const
{
    return ReadNumber(DataBufferType::Float32, value, sizeof(float));
}

bool CIncrementalDataBuffer::ReadInt64(std::int64_t* value) const
{
    return ReadNumber(DataBufferType::Int64, value, sizeof(std::int64_t));
}

bool CIncrementalDataBuffer::ReadInt(std::int32_t* value) const
{
    return ReadNumber(DataBufferType::Int32, value, sizeof(std::int32_t));
}

bool CIncrementalDataBuffer::ReadBool(bool* value) const
{
    return ReadNumber(DataBufferType::Bool, value, sizeof(bool));
}

bool CIncrementalDataBuffer::CopyBinary(void* buffer, std::uint64_t* size) const
{
    if (m_type != DataBufferType::Bytes || size == nullptr)
        return false;
    const std::uint64_t length = m_data != nullptr ? m_length : 0;
    if (buffer == nullptr || length == 0)
    {
        *size = length;
        return true;
    }
    // With a 10-byte block and `*size` 4, the caller gets 10 back and can retry with a large
    // enough buffer.
    if (*size < length)
    {
        *size = length;
        return false;
    }
    std::memcpy(buffer, m_data, length);
    *size = length;
    return true;
}

bool CIncrementalDataBuffer::WriteObject(const ISerialize& object, const CIncrementalDataBuffer* baseValue, bool* unchanged)
{
    FreeData();
    CIncrementalMemDataObject* base = baseValue != nullptr ? baseValue->GetObject() : nullptr;
    auto* nested = new CIncrementalMemDataObject(base, false, m_context);
    // Adopted before the object writes, so this buffer owns the nested snapshot even if Serialize
    // reports failure.
    AdoptObject(nested);
    const bool written = object.Serialize(*nested);
    if (unchanged != nullptr)
        *unchanged = nested->IsUnchanged();
    return written;
}

// `value` must not point into this buffer's own data, which is freed before the copy is made.
bool CIncrementalDataBuffer::WriteNumber(DataBufferType type, const void* value, std::uint64_t size)
{
    FreeData();
    m_data = CopyBytes(value, size);
    m_length = size;
    m_type = type;
    return true;
}

bool CIncrementalDataBuffer::WriteBinary(const void* data, std::uint64_t size)
{
    FreeData();
    if (data != nullptr && size > 0)
    {
        m_data = CopyBytes(data, size);
        m_length = size;
    }
    // Set for empty input too: a buffer left as None would count as a removal marker in IsRemoved.
    m_type = DataBufferType::Bytes;
    return true;
}

bool CIncrementalDataBuffer::WriteString(const char* text)
{
    FreeData();
    if (text != nullptr)
    {
        // The terminator is stored: "abc" takes 4 bytes and "" takes 1, which keeps an empty text
        // apart from a null one, stored without data.
        m_length = std::strlen(text) + 1;
        m_data = CopyBytes(text, m_length);
    }
    m_type = DataBufferType::String;
    return true;
}

bool CIncrementalDataBuffer::WriteDouble(const double& value)
{
    return WriteNumber(DataBufferType::Float64, &value, sizeof(double));
}

bool CIncrementalDataBuffer::WriteFloat(const float& value)
{
    return WriteNumber(DataBufferType::Float32, &value, sizeof(float));
}

bool CIncrementalDataBuffer::WriteInt64(const std::int64_t& value)
{
    return WriteNumber(DataBufferType::Int64, &value, sizeof(std::int64_t));
}

bool CIncrementalDataBuffer::WriteInt(const std::int32_t& value)
{
    return WriteNumber(DataBufferType::Int32, &value, sizeof(std::int32_t));
}

bool CIncrementalDataBuffer::WriteBool(const bool& value)
{
    return WriteNumber(DataBufferType::Bool, &value, sizeof(bool));
}

bool CIncrementalDataBuffer::SetInt(const std::int32_t* value)
{
    return value != nullptr && WriteNumber(DataBufferType::Int32, value, sizeof(std::int32_t));
}

// Tests only type, size and presence of data, not the value. Callers compare the value after &&,
// so they dereference the data only once this holds.
bool CIncrementalDataBuffer::IsEqualNumber(DataBufferType type, const void* value, std::uint64_t size) const
{
    return m_type == type && m_length == size && m_data != nullptr && value != nullptr;
}

bool CIncrementalDataBuffer::IsEqual(const void* data, std::uint64_t size) const
{
    if (m_type != DataBufferType::Bytes)
        return false;
    // Null data and size 0 both mean empty, and empty equals only empty.
    if (data == nullptr || size == 0 || m_data == nullptr)
        return (data == nullptr || size == 0) && m_data == nullptr;
    return m_length == size && std::memcmp(m_data, data, size) == 0;
}

bool CIncrementalDataBuffer::IsEqual(const char* text) const
{
    if (m_type != DataBufferType::String)
        return false;
    if (text == nullptr || m_data == nullptr)
        return text == nullptr && m_data == nullptr;
    return std::strcmp(static_cast<const char*>(m_data), text) == 0;
}

bool CIncrementalDataBuffer::IsEqual(const double* value) const
{
    // A NaN compares unequal to itself, so writing one again counts as a change.
    return IsEqualNumber(DataBufferType::Float64, value, sizeof(double)) && *static_cast<const double*>(m_data) == *value;
}

bool CIncrementalDataBuffer::IsEqual(const float* value) const
{
    return IsEqualNumber(DataBufferType::Float32, value, sizeof(float)) && *static_cast<const float*>(m_data) == *value;
}

bool CIncrementalDataBuffer::IsEqual(const std::int64_t* value) const
{
    return IsEqualNumber(DataBufferType::Int64, value, sizeof(std::int64_t)) && *static_cast<const std::int64_t*>(m_data) == *value;
}

bool CIncrementalDataBuffer::IsEqual(const std::int32_t* value) const
{
    return IsEqualNumber(DataBufferType::Int32, value, sizeof(std::int32_t)) && *static_cast<const std::int32_t*>(m_data) == *value;
}

bool CIncrementalDataBuffer::IsEqual(const bool* value) const
{
    return IsEqualNumber(DataBufferType::Bool, value, sizeof(bool)) && *static_cast<const bool*>(m_data) == *value;
}

} // namespace Velmo::Serialization
