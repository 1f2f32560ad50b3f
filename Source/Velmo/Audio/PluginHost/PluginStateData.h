#pragma once

// The state of a hosted plug-in kept while no plug-in holds it, whatever the plug-in format:
// the keys of the plug-in state exactly as they were read or as the last plug-in wrote them.
// A format's state data says which keys it copies; the copying (a key missing from a full
// read is removed, a partial read leaves it) is done here once. Copyable.

#include <cstdint>

#include "Velmo/Serialization/MemDataObject.h"

namespace Velmo::Audio::PluginHost
{

class CPluginStateData : public virtual Serialization::ISerializable
{
public:
    CPluginStateData() = default;
    CPluginStateData(const CPluginStateData& other) : data(other.data) {}
    CPluginStateData& operator=(const CPluginStateData&) = delete;
    // A copy of the same kind.
    virtual CPluginStateData* CloneState() const = 0;

    // Writes every kept key; false when a write failed.
    bool Serialize(Serialization::IWriteDataStream& stream) const override { return data.WriteValuesTo(stream); }

    Serialization::CMemDataObject& GetData() { return data; }
    const Serialization::CMemDataObject& GetData() const { return data; }
    bool IsEmpty() const { return data.GetCount() == 0; }

protected:
    // Each copies the key `key` of `stream` into the kept data and gives whether the stream had
    // it (its value in `value` when given); a key the stream lacks is removed from the kept
    // data unless the read is partial.
    bool CopyInt(const Serialization::IReadDataStream& stream, const char* key, std::int32_t* value = nullptr);
    bool CopyBool(const Serialization::IReadDataStream& stream, const char* key);
    bool CopyDouble(const Serialization::IReadDataStream& stream, const char* key);
    bool CopyString(const Serialization::IReadDataStream& stream, const char* key);
    bool CopyBinary(const Serialization::IReadDataStream& stream, const char* key);

    Serialization::CMemDataObject data;

private:
    bool Missing(const Serialization::IReadDataStream& stream, const char* key);
};

} // namespace Velmo::Audio::PluginHost
