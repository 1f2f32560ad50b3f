#pragma once

#include <cstdint>

#include "Velmo/Core/CharString.h"
#include "Velmo/Serialization/DataHolder.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Serialization {

// One named value of a stream seen as a value holder: every read goes to the stream's read
// of the same kind under the stored name. With an empty name, ReadObject hands the whole
// stream to the object. The stream is not owned and must outlive the adapter.
class CReadDataStreamAttribute : public virtual IReadDataHolder
{
public:
    CReadDataStreamAttribute(const IReadDataStream& stream, const char* name) : m_name(name), m_stream(&stream) {}

    bool IsPartial() const override { return m_stream->IsPartial(); }
    bool ReadObject(IDeSerialize& object) const override;
    bool ReadBinary(void** data, std::uint64_t* size) const override { return m_stream->ReadBinary(Name(), data, size); }
    bool ReadBinary(void** data, std::int32_t* size) const override { return m_stream->ReadBinary(Name(), data, size); }
    bool ReadString(char** text) const override { return m_stream->ReadString(Name(), text); }
    bool ReadDouble(double* value) const override { return m_stream->ReadDouble(Name(), value); }
    bool ReadFloat(float* value) const override { return m_stream->ReadFloat(Name(), value); }
    bool ReadInt64(std::int64_t* value) const override { return m_stream->ReadInt64(Name(), value); }
    bool ReadInt(std::int32_t* value) const override { return m_stream->ReadInt(Name(), value); }
    bool ReadBool(bool* value) const override { return m_stream->ReadBool(Name(), value); }
    const void* GetContext() const override { return m_stream->GetContext(); }

private:
    const char* Name() const { return m_name.GetCString(); }

    Core::CCharString m_name;
    const IReadDataStream* m_stream;
};

// The write counterpart: with an empty name, WriteObject lets the object write straight
// into the stream.
class CWriteDataStreamAttribute : public virtual IWriteDataHolder
{
public:
    CWriteDataStreamAttribute(IWriteDataStream& stream, const char* name) : m_name(name), m_stream(&stream) {}

    bool WriteObject(const ISerialize& object) override;
    bool WriteBinary(const void* data, std::uint64_t size) override { return m_stream->WriteBinary(Name(), data, size); }
    bool WriteString(const char* text) override { return m_stream->WriteString(Name(), text); }
    bool WriteDouble(const double& value) override { return m_stream->WriteDouble(Name(), value); }
    bool WriteFloat(const float& value) override { return m_stream->WriteFloat(Name(), value); }
    bool WriteInt64(const std::int64_t& value) override { return m_stream->WriteInt64(Name(), value); }
    bool WriteInt(const std::int32_t& value) override { return m_stream->WriteInt(Name(), value); }
    bool WriteBool(const bool& value) override { return m_stream->WriteBool(Name(), value); }

private:
    const char* Name() const { return m_name.GetCString(); }

    Core::CCharString m_name;
    IWriteDataStream* m_stream;
};

} // namespace Velmo::Serialization
