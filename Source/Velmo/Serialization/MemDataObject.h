#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Velmo/Core/TextHash.h"
#include "Velmo/Serialization/DataBuffer.h"
#include "Velmo/Serialization/ReadWriteDataStream.h"
#include "Velmo/Serialization/Serializable.h"

namespace Velmo::Serialization {

// In-memory named-value stream: a map from names to typed values (CDataBuffer), at most
// one value per name, names compared byte for byte. It can be written to and read from
// another stream (its stream form) and saved to a compact binary image, the "VeMm" image
// that network messages carry. No lock: one thread at a time.
// Copies are deep and keep every entry, including None values and null texts.
class CMemDataObject : public virtual IReadWriteDataStream, public virtual ISerializable
{
public:
    // Deepest nesting of objects that LoadBinary accepts below the top-level object.
    static constexpr unsigned MaxBinaryDepth = 64;

    // `context` is not owned; values created by writes carry it.
    explicit CMemDataObject(const void* context = nullptr);
    CMemDataObject(const CMemDataObject& other);
    CMemDataObject& operator=(const CMemDataObject&) = delete;
    ~CMemDataObject() override;

    // True when an entry of that name exists, whatever its type.
    virtual bool HasValue(const char* name) const;
    // Destroys the entry of that name when present; always true.
    virtual bool Remove(const char* name);
    virtual void Clear();

    std::size_t GetCount() const;

    // IReadDataStream
    bool IsPartial() const override;
    bool ReadObject(const char* name, IDeSerialize& object) const override;
    bool ReadBinary(const char* name, void** data, std::uint64_t* size) const override;
    bool ReadBinary(const char* name, void** data, std::int32_t* size) const override;
    bool ReadString(const char* name, char** text) const override;
    bool ReadDouble(const char* name, double* value) const override;
    bool ReadFloat(const char* name, float* value) const override;
    bool ReadInt64(const char* name, std::int64_t* value) const override;
    bool ReadInt(const char* name, std::int32_t* value) const override;
    bool ReadBool(const char* name, bool* value) const override;
    bool CopyBinary(const char* name, void* buffer, std::uint64_t* size) const override;
    const void* GetContext() const override;

    // IWriteDataStream: each write replaces any value of that name. A null or empty name
    // stores nothing and the write fails.
    bool WriteObject(const char* name, const ISerialize& object) override;
    bool WriteBinary(const char* name, const void* data, std::uint64_t size) override;
    bool WriteString(const char* name, const char* text) override;
    bool WriteDouble(const char* name, const double& value) override;
    bool WriteFloat(const char* name, const float& value) override;
    bool WriteInt64(const char* name, const std::int64_t& value) override;
    bool WriteInt(const char* name, const std::int32_t& value) override;
    bool WriteBool(const char* name, const bool& value) override;

    // Stream form: "ids" (idCount, id0, id1, ... in ascending byte order) and "data" (a
    // child per entry holding its "type" and "value").
    bool Serialize(IWriteDataStream& stream) const override;
    bool DeSerialize(const IReadDataStream& stream) override;

    // Writes every entry into `stream` under its name with its own type; true when all
    // succeeded (a None value cannot be written and gives false).
    bool WriteValuesTo(IWriteDataStream& stream) const;

    // Binary image: "VeMm", 64-bit little-endian entry count, then per entry the name,
    // its NUL and the value image.
    std::uint64_t GetBinarySize() const;
    // `out` must hold GetBinarySize() bytes; `*size` receives the bytes written.
    bool SaveBinary(void* out, std::uint64_t* size) const;
    // Replaces the content from an image of at most `*size` bytes (outside input: every
    // length is checked against what is left). `*size` receives the bytes consumed, 0 on
    // failure. On failure the entries read before the bad one stay; the bad value is not
    // inserted. A name met twice keeps the later value.
    bool LoadBinary(const void* data, std::uint64_t* size);

private:
    friend class CDataBuffer;
    class CMemDataSerializer;
    class CMemDataDeSerializer;

    struct SEntry
    {
        std::unique_ptr<char[]> name; // the map's key points into this copy
        std::size_t nameLength;
        std::unique_ptr<CDataBuffer> value;
    };
    // The map lives in the source file so that its header stays out of every includer.
    struct CEntries;

    // Deep copy whose values and nested objects carry `context`, as written values do.
    CMemDataObject(const CMemDataObject& other, const void* context);

    const CDataBuffer* Find(const char* name) const;
    CDataBuffer* Find(const char* name);
    // Stores `value` under `name`, replacing any previous value.
    void Insert(const char* name, std::size_t nameLength, std::unique_ptr<CDataBuffer> value);
    template <class Write>
    bool Store(const char* name, Write write);
    bool LoadImage(const char* data, std::uint64_t available, std::uint64_t* consumed, unsigned depth);
    bool SaveImage(char* out, std::uint64_t* size) const;

    bool m_partial = false;
    std::unique_ptr<CEntries> m_entries;
    const void* m_context;
};

// Writes the entries of a data object into a stream with their own types (see
// CMemDataObject::WriteValuesTo); a nested value uses it to appear as a child.
class CMemDataObjectWriter : public ISerialize
{
public:
    explicit CMemDataObjectWriter(const CMemDataObject* object) : m_object(object) {}
    bool Serialize(IWriteDataStream& stream) const override;

private:
    const CMemDataObject* m_object; // not owned
};

} // namespace Velmo::Serialization
