#pragma once

// The state of a VST 2 plug-in kept while no plug-in holds it: the keys of the plug-in
// state exactly as they were read or as the last plug-in wrote them. Copyable.

#include "Velmo/Serialization/MemDataObject.h"

namespace Velmo::Audio::VSTHost
{

class CVSTStateData : public virtual Serialization::ISerializable
{
public:
    // Most parameter values read from one state.
    static constexpr int MaxParams = 65536;

    CVSTStateData() = default;
    CVSTStateData(const CVSTStateData& other) : data(other.data) {}
    CVSTStateData& operator=(const CVSTStateData&) = delete;

    // Writes every kept key.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Copies the state keys from the stream; true when the required ones were present (or
    // the stream is partial).
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    Serialization::CMemDataObject& GetData() { return data; }
    const Serialization::CMemDataObject& GetData() const { return data; }
    bool IsEmpty() const { return data.GetCount() == 0; }

private:
    Serialization::CMemDataObject data;
};

} // namespace Velmo::Audio::VSTHost
