/*
 * Holds one typed value, either as raw bytes with a length or as a nested object, and moves it
 * between C++ variables, named streams and a binary image. Type, length and data form one shared
 * state: writers replace data and type together, and readers hand out a value after matching the
 * type. Numbers go through StoreScalar and ReadScalar, which the stream code and the equality
 * tests reuse. Saving an image takes two steps: GetBinarySize tells how large the block must be,
 * then SaveBinary fills it. Loading checks lengths, codes and nesting before it keeps anything.
 */
#include "Velmo/Serialization/DataBuffer.h"

#include <bit>
#include <climits>
#include <cstring>
#include <new>

#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

// Numbers are stored as their native bytes, which the binary image defines as little-endian.
static_assert(std::endian::native == std::endian::little, "the binary image needs a little-endian target");

template struct Velmo::Runtime::TStaticFactory<Velmo::Serialization::CDataBuffer, Velmo::Serialization::CDataBuffer>;

namespace Velmo::Serialization {

namespace {

// Indexed by type code, so the order must follow DataBufferType. These spellings are also what
// Serialize writes under "type"; changing one makes FindType reject streams that hold the old
// spelling.
constexpr const char* TypeNames[] = {"None", "Object", "Bool", "Int32", "Float32", "Float64", "String", "Bytes", "Int64"};
// Equals the size of m_length, whose bytes are copied whole into the image right after the type
// byte.
constexpr std::uint64_t LengthFieldSize = 8;

// Sets `*type` only on a match. DeSerialize relies on that: its preset type survives an unknown or
// null name.
bool FindType(const char* name, DataBufferType* type)
{
    if (name == nullptr)
        return false;
    // The bound 8 is the last code in the table. A new type needs this bound, the table and the
    // code check in LoadImage changed together.
    for (std::int32_t code = 0; code <= 8; ++code)
    {
        if (std::strcmp(name, TypeNames[code]) == 0)
        {
            *type = static_cast<DataBufferType>(code);
            return true;
        }
    }
    return false;
}

// The copy comes from new char[], so its owner must release it with delete[] or hold it in a
// unique_ptr<char[]>. Callers pass a non-null source.
char* CopyBytes(const char* bytes, std::uint64_t length)
{
    char* copy = new char[length];
    std::memcpy(copy, bytes, length);
    return copy;
}

} // namespace

// The type stays None even when bytes are allocated. With size 16 the length is 16, yet the typed
// reads refuse the value until a write sets a type.
CDataBuffer::CDataBuffer(std::uint64_t size, const void* context) : m_context(context)
{
    if (size > 0)
    {
        m_bytes.reset(new char[size]());
        m_length = size;
    }
}

// The context comes from the argument, not from `other`, and is handed on to the copied nested
// object, so the whole copy refers to the new context.
CDataBuffer::CDataBuffer(const CDataBuffer& other, const void* context)
    : m_partial(other.m_partial), m_length(other.m_length), m_type(other.m_type), m_context(context)
{
    if (other.m_bytes)
        m_bytes.reset(CopyBytes(other.m_bytes.get(), other.m_length));
    if (other.m_object)
        m_object.reset(new CMemDataObject(*other.m_object, context));
}

// Defined here because the header only forward-declares CMemDataObject, and unique_ptr needs the
// complete type to delete it.
CDataBuffer::~CDataBuffer() = default;

void CDataBuffer::Clear()
{
    FreeData();
    m_type = DataBufferType::None;
}

// Leaves m_type as it was, so a caller must set the type afterwards; otherwise the old type would
// describe an empty value.
void CDataBuffer::FreeData()
{
    m_bytes.reset();
    m_object.reset();
    m_length = 0;
}

// Null means a null text. An empty text is different: it is stored as its NUL alone, with length
// 1, and gives a valid pointer.
const char* CDataBuffer::GetText() const
{
    return m_length > 0 ? m_bytes.get() : nullptr;
}

bool CDataBuffer::StoreScalar(DataBufferType type, const void* value, std::uint64_t size)
{
    // The block is reused when type and size both match, so writing Int32 5 and then 6 allocates
    // once. Changing from Int32 to Float32 allocates again although both take 4 bytes.
    if (m_type != type || m_length != size || !m_bytes)
    {
        FreeData();
        m_bytes.reset(new char[size]);
        m_length = size;
    }
    std::memcpy(m_bytes.get(), value, size);
    m_type = type;
    return true;
}

bool CDataBuffer::ReadScalar(DataBufferType type, void* value, std::uint64_t size) const
{
    // The size test is needed besides the type test because LoadImage accepts a number type with
    // any length that fits. An Int32 loaded with 3 bytes is refused here instead of being read
    // past its end.
    if (value == nullptr || m_type != type || m_length != size || !m_bytes)
        return false;
    std::memcpy(value, m_bytes.get(), size);
    return true;
}

bool CDataBuffer::IsEqualScalar(DataBufferType type, const void* value, std::uint64_t size) const
{
    // Compares no values. It establishes that the argument may be dereferenced and that the stored
    // value has the right type and size; the caller then reads and compares.
    return value != nullptr && m_type == type && m_length == size && m_bytes;
}

bool CDataBuffer::IsPartial() const
{
    return m_partial;
}

bool CDataBuffer::ReadObject(IDeSerialize& object) const
{
    if (m_type != DataBufferType::Object || !m_object)
        return false;
    return object.DeSerialize(*m_object);
}

bool CDataBuffer::ReadBinary(void** data, std::uint64_t* size) const
{
    // The caller owns the returned copy, a char array to be released with delete[]. An empty block
    // succeeds with a null pointer and size 0, so the result, not the pointer, tells success.
    if (data == nullptr || size == nullptr || m_type != DataBufferType::Bytes)
        return false;
    *data = m_length > 0 ? CopyBytes(m_bytes.get(), m_length) : nullptr;
    *size = m_length;
    return true;
}

bool CDataBuffer::ReadBinary(void** data, std::int32_t* size) const
{
    // A block the 32-bit size cannot describe is refused rather than reported truncated.
    if (size == nullptr || m_length > static_cast<std::uint64_t>(INT32_MAX))
        return false;
    // The size limit is tested before this call, so a refused block is never copied and there is
    // nothing to release. A length of 2147483647 still passes; 2147483648 does not.
    std::uint64_t size64 = 0;
    if (!ReadBinary(data, &size64))
        return false;
    *size = static_cast<std::int32_t>(size64);
    return true;
}

bool CDataBuffer::ReadString(char** text) const
{
    // A stored null text succeeds and gives a null pointer. Otherwise the caller receives its own
    // copy, NUL included, to release with delete[].
    if (text == nullptr || m_type != DataBufferType::String)
        return false;
    *text = m_length > 0 ? CopyBytes(m_bytes.get(), m_length) : nullptr;
    return true;
}

bool CDataBuffer::ReadDouble(double* value) const
{
    return ReadScalar(DataBufferType::Float64, value, sizeof(double));
}

bool CDataBuffer::ReadFloat(float* value) const
{
    return ReadScalar(DataBufferType::Float32, value, sizeof(float));
}

bool CDataBuffer::ReadInt64(std::int64_t* value) const
{
    return ReadScalar(DataBufferType::Int64, value, sizeof(std::int64_t));
}

bool CDataBuffer::ReadInt(std::int32_t* value) const
{
    return ReadScalar(DataBufferType::Int32, value, sizeof(std::int32_t));
}

bool CDataBuffer::ReadBool(bool* value) const
{
    // The byte is tested rather than copied: a loaded image may hold any byte value.
    unsigned char byte = 0;
    if (!ReadScalar(DataBufferType::Bool, &byte, 1))
        return false;
    *value = byte != 0;
    return true;
}

const void* CDataBuffer::GetContext() const
{
    return m_context;
}

bool CDataBuffer::WriteObject(const ISerialize& object)
{
    // A buffer that already holds an object keeps it, so successive writes go into the same nested
    // object. Any other value is freed first.
    if (m_type != DataBufferType::Object || !m_object)
    {
        FreeData();
        m_object = std::make_unique<CMemDataObject>(m_context);
        m_type = DataBufferType::Object;
    }
    // The object adds to what the nested object holds; its result is not reported.
    object.Serialize(*m_object);
    return true;
}

bool CDataBuffer::WriteBinary(const void* data, std::uint64_t size)
{
    // A null block is stored as an empty one, whatever size was passed.
    if (data == nullptr)
        size = 0;
    // A block of the same size is overwritten in place. For an empty block m_bytes stays null,
    // which is why the copy below is skipped at size 0.
    if (m_type != DataBufferType::Bytes || m_length != size)
    {
        FreeData();
        if (size > 0)
            m_bytes.reset(new char[size]);
        m_length = size;
    }
    if (size > 0)
        std::memcpy(m_bytes.get(), data, size);
    m_type = DataBufferType::Bytes;
    return true;
}

bool CDataBuffer::WriteString(const char* text)
{
    FreeData();
    if (text != nullptr)
    {
        // The NUL counts as stored data: "abc" takes 4 bytes. LoadImage checks for the same NUL on
        // the way back in.
        m_length = std::strlen(text) + 1;
        m_bytes.reset(CopyBytes(text, m_length));
    }
    // Set for a null text too, which leaves type String with length 0 and so remains distinct from
    // None.
    m_type = DataBufferType::String;
    return true;
}

bool CDataBuffer::WriteDouble(const double& value)
{
    return StoreScalar(DataBufferType::Float64, &value, sizeof(value));
}

bool CDataBuffer::WriteFloat(const float& value)
{
    return StoreScalar(DataBufferType::Float32, &value, sizeof(value));
}

bool CDataBuffer::WriteInt64(const std::int64_t& value)
{
    return StoreScalar(DataBufferType::Int64, &value, sizeof(value));
}

bool CDataBuffer::WriteInt(const std::int32_t& value)
{
    return StoreScalar(DataBufferType::Int32, &value, sizeof(value));
}

bool CDataBuffer::WriteBool(const bool& value)
{
    // Stored as exactly one byte, 0 or 1, so the image does not depend on how the compiler
    // represents bool.
    const unsigned char byte = value ? 1 : 0;
    return StoreScalar(DataBufferType::Bool, &byte, 1);
}

bool CDataBuffer::CopyBinary(void* buffer, std::uint64_t* size) const
{
    if (size == nullptr || m_type != DataBufferType::Bytes)
        return false;
    // A null buffer asks for the length only. An empty block also succeeds here, whatever `*size`
    // held, since there is nothing to copy.
    if (buffer == nullptr || m_length == 0)
    {
        *size = m_length;
        return true;
    }
    // For a 10-byte block and a `*size` of 4, nothing is copied and `*size` becomes 10, so the
    // caller can retry with enough room.
    if (*size < m_length)
    {
        *size = m_length;
        return false;
    }
    std::memcpy(buffer, m_bytes.get(), m_length);
    *size = m_length;
    return true;
}

bool CDataBuffer::IsEqual(const void* data, std::uint64_t size) const
{
    if (m_type != DataBufferType::Bytes)
        return false;
    if (data == nullptr)
        return m_length == 0;
    // The sizes are compared first, so memcmp never runs past the stored block, and size 0 is
    // settled without touching the null m_bytes.
    return size == m_length && (size == 0 || std::memcmp(data, m_bytes.get(), size) == 0);
}

bool CDataBuffer::IsEqual(const char* text) const
{
    if (m_type != DataBufferType::String)
        return false;
    const char* stored = GetText();
    // With at least one side null, the pointers are equal only if both are. A null text therefore
    // differs from an empty one.
    if (text == nullptr || stored == nullptr)
        return text == stored;
    return std::strcmp(text, stored) == 0;
}

bool CDataBuffer::IsEqual(const double* value) const
{
    double stored = 0;
    // The order matters: IsEqualScalar rules out a null argument before it is dereferenced. The
    // comparison is by value, not by bytes, so NaN never equals itself and 0.0 equals -0.0.
    return IsEqualScalar(DataBufferType::Float64, value, sizeof(stored)) && ReadDouble(&stored) && stored == *value;
}

bool CDataBuffer::IsEqual(const float* value) const
{
    float stored = 0;
    return IsEqualScalar(DataBufferType::Float32, value, sizeof(stored)) && ReadFloat(&stored) && stored == *value;
}

bool CDataBuffer::IsEqual(const std::int64_t* value) const
{
    std::int64_t stored = 0;
    return IsEqualScalar(DataBufferType::Int64, value, sizeof(stored)) && ReadInt64(&stored) && stored == *value;
}

bool CDataBuffer::IsEqual(const std::int32_t* value) const
{
    std::int32_t stored = 0;
    return IsEqualScalar(DataBufferType::Int32, value, sizeof(stored)) && ReadInt(&stored) && stored == *value;
}

bool CDataBuffer::IsEqual(const bool* value) const
{
    bool stored = false;
    // ReadBool turns a nonzero byte into true, so a loaded byte of 5 equals true.
    return IsEqualScalar(DataBufferType::Bool, value, 1) && ReadBool(&stored) && stored == *value;
}

const char* CDataBuffer::GetTypeId() const
{
    return ClassId;
}

bool CDataBuffer::WriteTo(IWriteDataStream& stream, const char* name) const
{
    switch (m_type)
    {
    case DataBufferType::Object:
        return m_object && stream.WriteObject(name, CMemDataObjectWriter(m_object.get()));
    case DataBufferType::Bool:
    {
        bool value = false;
        return ReadBool(&value) && stream.WriteBool(name, value);
    }
    case DataBufferType::Int32:
    {
        std::int32_t value = 0;
        // A value whose size does not fit its type fails in the read, before anything reaches the
        // stream. The other number cases work the same way.
        return ReadInt(&value) && stream.WriteInt(name, value);
    }
    case DataBufferType::Float32:
    {
        float value = 0;
        return ReadFloat(&value) && stream.WriteFloat(name, value);
    }
    case DataBufferType::Float64:
    {
        double value = 0;
        return ReadDouble(&value) && stream.WriteDouble(name, value);
    }
    case DataBufferType::Int64:
    {
        std::int64_t value = 0;
        return ReadInt64(&value) && stream.WriteInt64(name, value);
    }
    case DataBufferType::String:
        // A null text is written as such: it is a value, not a missing one.
        return stream.WriteString(name, GetText());
    case DataBufferType::Bytes:
        return stream.WriteBinary(name, m_bytes.get(), m_length);
    case DataBufferType::None:
        break;
    }
    return false;
}

bool CDataBuffer::Serialize(IWriteDataStream& stream) const
{
    const bool typeWritten = stream.WriteString("type", TypeNames[static_cast<int>(m_type)]);
    switch (m_type)
    {
    case DataBufferType::None:
        return typeWritten;
    case DataBufferType::Object:
        // The nested object's own result does not count.
        if (m_object)
            stream.WriteObject("value", *m_object);
        return typeWritten;
    case DataBufferType::String:
        // The value is written before typeWritten is tested, so a failed type entry does not keep
        // the value from being attempted.
        return stream.WriteString("value", GetText()) && typeWritten;
    case DataBufferType::Bytes:
        return stream.WriteBinary("value", m_bytes.get(), m_length) && typeWritten;
    default:
        // Numbers: the writer of the type under "value", only for a well-sized value.
        return WriteTo(stream, "value") && typeWritten;
    }
}

bool CDataBuffer::DeSerialize(const IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    // Starts from the current type, so a partial stream without a type name updates the value as
    // the type it already has. An Int32 holding 7 then takes a "value" of 9. A stream that is not
    // partial must name a known type; otherwise the call fails here and the old value stays.
    DataBufferType type = m_type;
    char* typeName = nullptr;
    const bool typeRead = stream.ReadString("type", &typeName) && FindType(typeName, &type);
    delete[] typeName;
    if (!typeRead && !partial)
        return false;

    switch (type)
    {
    case DataBufferType::None:
        Clear();
        return true;

    case DataBufferType::Object:
    {
        // Must be taken before the block below, which makes m_type Object in either case. It
        // records whether there was an earlier object to fall back on.
        const bool reused = m_type == DataBufferType::Object && m_object;
        if (!reused)
        {
            FreeData();
            m_object = std::make_unique<CMemDataObject>(m_context);
            m_type = DataBufferType::Object;
        }
        // A partial stream without a readable "value" keeps the existing object. A newly created
        // one has nothing to keep and is cleared at the end.
        if (stream.ReadObject("value", *m_object) || (partial && reused))
            return typeRead;
        break;
    }

    case DataBufferType::String:
    {
        char* text = nullptr;
        if (stream.ReadString("value", &text))
        {
            // WriteString makes its own copy, so the text read is released here.
            WriteString(text);
            delete[] text;
            return typeRead;
        }
        if (partial && m_type == DataBufferType::String)
            return typeRead;
        break;
    }

    case DataBufferType::Bytes:
    {
        void* data = nullptr;
        std::uint64_t size = 0;
        if (stream.ReadBinary("value", &data, &size))
        {
            // The block read is taken over as the value.
            FreeData();
            m_bytes.reset(static_cast<char*>(data));
            // A null block forces length 0, because the other methods use m_bytes whenever the
            // length is above 0.
            m_length = data != nullptr ? size : 0;
            m_type = DataBufferType::Bytes;
            return typeRead;
        }
        if (partial && m_type == DataBufferType::Bytes)
            return typeRead;
        break;
    }

    default:
    {
        // The cases below each read and write one and the same member, so the members can share
        // storage.
        union
        {
            bool b;
            std::int32_t i32;
            float f32;
            double f64;
            std::int64_t i64;
        } value{};
        bool read = false;
        switch (type)
        {
        case DataBufferType::Bool: read = stream.ReadBool("value", &value.b) && WriteBool(value.b); break;
        case DataBufferType::Int32: read = stream.ReadInt("value", &value.i32) && WriteInt(value.i32); break;
        case DataBufferType::Float32: read = stream.ReadFloat("value", &value.f32) && WriteFloat(value.f32); break;
        case DataBufferType::Float64: read = stream.ReadDouble("value", &value.f64) && WriteDouble(value.f64); break;
        case DataBufferType::Int64: read = stream.ReadInt64("value", &value.i64) && WriteInt64(value.i64); break;
        default: break;
        }
        if (read)
            return true;
        // Without a readable value, a partial stream leaves a number of the same type in place and
        // the call returns false.
        if (partial && m_type == type)
            return false;
        break;
    }
    }

    // Reached when the type is known but its value could not be read and no earlier value of that
    // type may stay.
    Clear();
    return false;
}

std::uint64_t CDataBuffer::GetBinarySize() const
{
    if (m_type == DataBufferType::Object)
        return 1 + (m_object ? m_object->GetBinarySize() : 0);
    // An Int32 takes 1 + 8 + 4 = 13 bytes, and a null text takes 9. This must match what SaveImage
    // writes, since callers size the output block by it.
    return 1 + LengthFieldSize + m_length;
}

bool CDataBuffer::SaveBinary(void* out, std::uint64_t* size) const
{
    std::uint64_t written = 0;
    const bool saved = SaveImage(static_cast<char*>(out), &written);
    if (size != nullptr)
        *size = written;
    return saved;
}

bool CDataBuffer::SaveImage(char* out, std::uint64_t* size) const
{
    out[0] = static_cast<char>(m_type);
    if (m_type == DataBufferType::Object)
    {
        std::uint64_t nested = 0;
        // A missing nested object counts as saved with 0 bytes, leaving the type byte alone, as
        // GetBinarySize also reckons.
        const bool saved = !m_object || m_object->SaveImage(out + 1, &nested);
        *size = 1 + nested;
        return saved;
    }
    // Copied bytewise because `out + 1` need not be aligned for a 64-bit number. The native bytes
    // are already in image order, as asserted at the top.
    std::memcpy(out + 1, &m_length, LengthFieldSize);
    if (m_length > 0)
        std::memcpy(out + 1 + LengthFieldSize, m_bytes.get(), m_length);
    *size = 1 + LengthFieldSize + m_length;
    return true;
}

bool CDataBuffer::LoadBinary(const void* data, std::uint64_t* size)
{
    if (size == nullptr)
        return false;
    // A null image becomes one of 0 bytes, which LoadImage refuses after clearing the old value. A
    // null `size`, by contrast, returns above with the value untouched.
    if (data == nullptr)
        *size = 0;
    std::uint64_t consumed = 0;
    bool loaded = false;
    try
    {
        loaded = LoadImage(static_cast<const char*>(data), *size, &consumed, 0);
    }
    catch (const std::bad_alloc&)
    {
        // Outside input never ends the process: a value that cannot be held is not read.
        Clear();
    }
    *size = loaded ? consumed : 0;
    return loaded;
}

bool CDataBuffer::LoadImage(const char* data, std::uint64_t available, std::uint64_t* consumed, unsigned depth)
{
    // Clearing first means that every refusal below leaves type None with no data.
    Clear();
    *consumed = 0;
    if (available < 1)
        return false;
    // Read as unsigned, so that bytes of 128 and above become large codes and fail the range check
    // instead of turning negative and passing it.
    const auto code = static_cast<unsigned char>(data[0]);
    if (code > 8)
        return false;

    if (code == static_cast<unsigned char>(DataBufferType::Object))
    {
        // Tested before descending, so the input cannot drive the nesting, and with it the stack
        // use, beyond the limit.
        if (depth >= CMemDataObject::MaxBinaryDepth)
            return false;
        // Kept in a local until it has loaded completely, so a failure inside it drops the partial
        // object and the value stays None.
        auto nested = std::make_unique<CMemDataObject>(nullptr);
        std::uint64_t nestedSize = 0;
        if (!nested->LoadImage(data + 1, available - 1, &nestedSize, depth + 1))
            return false;
        m_object = std::move(nested);
        m_type = DataBufferType::Object;
        *consumed = 1 + nestedSize;
        return true;
    }

    // A value cut off after its type byte, or whose length runs past the end, is refused.
    if (available < 1 + LengthFieldSize)
        return false;
    std::uint64_t length = 0;
    // With 13 bytes available, 13 - 9 = 4 remain for the payload: a length of 4 passes the check
    // below and 5 is refused.
    std::memcpy(&length, data + 1, LengthFieldSize);
    // Written so that no sum can wrap: `available` is at least 9 here.
    if (length > available - (1 + LengthFieldSize) || length > MaxFlatLength)
        return false;
    const char* bytes = data + 1 + LengthFieldSize;
    // A text must end with its NUL: readers hand it out as a C string.
    if (code == static_cast<unsigned char>(DataBufferType::String) && length > 0 && bytes[length - 1] != 0)
        return false;
    if (length > 0)
    {
        // The length comes from outside: a block the process cannot have is a failed read.
        m_bytes.reset(new (std::nothrow) char[length]);
        if (!m_bytes)
            return false;
        std::memcpy(m_bytes.get(), bytes, length);
    }
    // Length and type are set only after the bytes are in place, so the early returns above never
    // leave a type without its data.
    m_length = length;
    m_type = static_cast<DataBufferType>(code);
    *consumed = 1 + LengthFieldSize + length;
    return true;
}

} // namespace Velmo::Serialization
