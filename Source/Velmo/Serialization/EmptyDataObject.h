#pragma once

#include "Velmo/Serialization/ReadWriteDataStream.h"

namespace Velmo::Serialization {

// A stream that holds nothing and stores nothing: every read and write fails. It carries the
// context and partial answer of the stream it stands in for, so that an object reading it
// restores its defaults exactly as it would for that stream's missing values.
class CEmptyDataObject : public virtual IReadWriteDataStream
{
public:
    // `context` is not owned.
    explicit CEmptyDataObject(const void* context = nullptr, bool partial = false)
        : m_context(context), m_partial(partial)
    {
    }

    bool IsPartial() const override { return m_partial; }
    bool ReadObject(const char*, IDeSerialize&) const override { return false; }
    bool ReadBinary(const char*, void**, std::uint64_t*) const override { return false; }
    bool ReadBinary(const char*, void**, std::int32_t*) const override { return false; }
    bool ReadString(const char*, char**) const override { return false; }
    bool ReadDouble(const char*, double*) const override { return false; }
    bool ReadFloat(const char*, float*) const override { return false; }
    bool ReadInt64(const char*, std::int64_t*) const override { return false; }
    bool ReadInt(const char*, std::int32_t*) const override { return false; }
    bool ReadBool(const char*, bool*) const override { return false; }
    bool CopyBinary(const char*, void*, std::uint64_t*) const override { return false; }
    const void* GetContext() const override { return m_context; }

    bool WriteObject(const char*, const ISerialize&) override { return false; }
    bool WriteBinary(const char*, const void*, std::uint64_t) override { return false; }
    bool WriteString(const char*, const char*) override { return false; }
    bool WriteDouble(const char*, const double&) override { return false; }
    bool WriteFloat(const char*, const float&) override { return false; }
    bool WriteInt64(const char*, const std::int64_t&) override { return false; }
    bool WriteInt(const char*, const std::int32_t&) override { return false; }
    bool WriteBool(const char*, const bool&) override { return false; }

private:
    const void* m_context;
    bool m_partial;
};

} // namespace Velmo::Serialization
