#pragma once

#include <cstdint>
#include <memory>

#include "Velmo/Serialization/DataHolder.h"
#include "Velmo/Serialization/Serializable.h"

namespace Velmo::Serialization {

class CMemDataObject;
class IWriteDataStream;

// Type of a stored value; the number is the type code of the binary image.
enum class DataBufferType : std::int32_t
{
    None = 0,
    Object = 1,  // a nested CMemDataObject
    Bool = 2,    // 1 byte
    Int32 = 3,   // 4 bytes, signed
    Float32 = 4, // 4 bytes, IEEE single
    Float64 = 5, // 8 bytes, IEEE double
    String = 6,  // the text and its NUL; no bytes for a null text
    Bytes = 7,   // the block's bytes
    Int64 = 8,   // 8 bytes, signed
};

// One typed value of a CMemDataObject. Reads are strict: a value is returned only when it
// was stored with the asked type (and, for numbers, the type's size); nothing converts.
// Used by one thread at a time. Not copyable; the data object deep-copies its values.
class CDataBuffer : public virtual IReadWriteDataHolder, public virtual ISerializable
{
public:
    static constexpr char ClassId[] = "{E39EF26D-BED5-40a7-8E3F-F563B4FC5CCE}";

    // Type None; `size` above 0 allocates that many zeroed bytes. `context` is not owned.
    explicit CDataBuffer(std::uint64_t size = 0, const void* context = nullptr);
    CDataBuffer& operator=(const CDataBuffer&) = delete;
    ~CDataBuffer() override;

    // Longest value payload that LoadBinary accepts; a longer one is taken as
    // corrupt input rather than allocated.
    static constexpr std::uint64_t MaxFlatLength = std::uint64_t(1) << 30;

    DataBufferType GetType() const { return m_type; }
    // Frees the value: type None, no data.
    void Clear();

    // IReadDataHolder
    bool IsPartial() const override;
    bool ReadObject(IDeSerialize& object) const override;
    bool ReadBinary(void** data, std::uint64_t* size) const override;
    bool ReadBinary(void** data, std::int32_t* size) const override;
    bool ReadString(char** text) const override;
    bool ReadDouble(double* value) const override;
    bool ReadFloat(float* value) const override;
    bool ReadInt64(std::int64_t* value) const override;
    bool ReadInt(std::int32_t* value) const override;
    bool ReadBool(bool* value) const override;
    const void* GetContext() const override;

    // IWriteDataHolder: each write replaces the value and succeeds.
    bool WriteObject(const ISerialize& object) override;
    bool WriteBinary(const void* data, std::uint64_t size) override;
    bool WriteString(const char* text) override;
    bool WriteDouble(const double& value) override;
    bool WriteFloat(const float& value) override;
    bool WriteInt64(const std::int64_t& value) override;
    bool WriteInt(const std::int32_t& value) override;
    bool WriteBool(const bool& value) override;

    // Bytes only: copies the block into `buffer`. A null `buffer` sets `*size` to the
    // length; a `*size` below the length sets it to the length and fails.
    virtual bool CopyBinary(void* buffer, std::uint64_t* size) const;
    // True when the value has the argument's type and equals it. For String and Bytes a
    // null argument equals a value without data.
    virtual bool IsEqual(const void* data, std::uint64_t size) const;
    virtual bool IsEqual(const char* text) const;
    virtual bool IsEqual(const double* value) const;
    virtual bool IsEqual(const float* value) const;
    virtual bool IsEqual(const std::int64_t* value) const;
    virtual bool IsEqual(const std::int32_t* value) const;
    virtual bool IsEqual(const bool* value) const;
    virtual const char* GetTypeId() const;
    // Writes the value into `stream` under `name` with the writer of its type (a nested
    // object as a child holding its entries). False for None, which no stream can hold.
    virtual bool WriteTo(IWriteDataStream& stream, const char* name) const;

    // Stream form: "type" (the type's name) and "value".
    bool Serialize(IWriteDataStream& stream) const override;
    bool DeSerialize(const IReadDataStream& stream) override;

    // Value image: type byte, then the nested object's image, or an 8-byte little-endian
    // length and the stored bytes.
    std::uint64_t GetBinarySize() const;
    // `out` must hold GetBinarySize() bytes; `*size` receives the bytes written.
    bool SaveBinary(void* out, std::uint64_t* size) const;
    // Replaces the value from an image of at most `*size` bytes (outside input: the flat
    // form of one value in a network message); `*size` receives the bytes consumed (0 on
    // failure). A truncated or corrupt image, a text without its NUL, a payload above
    // MaxFlatLength or one that cannot be allocated fails and leaves the value None.
    bool LoadBinary(const void* data, std::uint64_t* size);

private:
    friend class CMemDataObject;

    // Deep copy carrying `context`, for CMemDataObject's copy constructor.
    CDataBuffer(const CDataBuffer& other, const void* context);

    void FreeData();
    bool StoreScalar(DataBufferType type, const void* value, std::uint64_t size);
    bool ReadScalar(DataBufferType type, void* value, std::uint64_t size) const;
    bool IsEqualScalar(DataBufferType type, const void* value, std::uint64_t size) const;
    const char* GetText() const;
    bool SaveImage(char* out, std::uint64_t* size) const;
    bool LoadImage(const char* data, std::uint64_t available, std::uint64_t* consumed, unsigned depth);

    bool m_partial = false;
    std::uint64_t m_length = 0; // stored bytes; 0 for None and Object
    DataBufferType m_type = DataBufferType::None;
    std::unique_ptr<char[]> m_bytes;          // types Bool to Int64; null when empty
    std::unique_ptr<CMemDataObject> m_object; // type Object; never null for that type
    const void* m_context;
};

} // namespace Velmo::Serialization
