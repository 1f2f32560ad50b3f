#pragma once

// Presents another read stream as a partial one (as the snapshots of the undo history and
// incremental messages read): every read is forwarded, IsPartial() answers true, and every
// nested object read through the view is read as partial too.

#include <cstdint>

#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/ReadDataStream.h"

namespace Velmo::Tests
{

class CPartialView : public Serialization::IReadDataStream
{
public:
    explicit CPartialView(const Serialization::IReadDataStream& stream) : m_stream(stream) {}

    bool IsPartial() const override { return true; }
    bool ReadObject(const char* name, Serialization::IDeSerialize& object) const override
    {
        CPartialReader reader(object);
        return m_stream.ReadObject(name, reader);
    }
    bool ReadBinary(const char* name, void** data, std::uint64_t* size) const override
    {
        return m_stream.ReadBinary(name, data, size);
    }
    bool ReadBinary(const char* name, void** data, std::int32_t* size) const override
    {
        return m_stream.ReadBinary(name, data, size);
    }
    bool ReadString(const char* name, char** text) const override { return m_stream.ReadString(name, text); }
    bool ReadDouble(const char* name, double* value) const override { return m_stream.ReadDouble(name, value); }
    bool ReadFloat(const char* name, float* value) const override { return m_stream.ReadFloat(name, value); }
    bool ReadInt64(const char* name, std::int64_t* value) const override { return m_stream.ReadInt64(name, value); }
    bool ReadInt(const char* name, std::int32_t* value) const override { return m_stream.ReadInt(name, value); }
    bool ReadBool(const char* name, bool* value) const override { return m_stream.ReadBool(name, value); }
    bool CopyBinary(const char* name, void* buffer, std::uint64_t* size) const override
    {
        return m_stream.CopyBinary(name, buffer, size);
    }
    const void* GetContext() const override { return m_stream.GetContext(); }

private:
    // Hands the nested object its stream wrapped in a partial view.
    class CPartialReader : public Serialization::IDeSerialize
    {
    public:
        explicit CPartialReader(Serialization::IDeSerialize& object) : m_object(object) {}
        bool DeSerialize(const Serialization::IReadDataStream& stream) override
        {
            return m_object.DeSerialize(CPartialView(stream));
        }

    private:
        Serialization::IDeSerialize& m_object;
    };

    const Serialization::IReadDataStream& m_stream;
};

} // namespace Velmo::Tests
