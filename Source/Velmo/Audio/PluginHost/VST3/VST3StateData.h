#pragma once

// The state of a VST 3 plug-in kept while no plug-in holds it ("version", "bypassed",
// "chunk", "controllerChunk"), written back exactly as it was read. Copyable.

#include "Velmo/Serialization/MemDataObject.h"

namespace Velmo::Audio::VST3Host
{

class CVST3StateData : public virtual Serialization::ISerializable
{
public:
    CVST3StateData() = default;
    CVST3StateData(const CVST3StateData& other) : data(other.data) {}
    CVST3StateData& operator=(const CVST3StateData&) = delete;

    // Writes every kept key; true.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Copies the four keys (a missing one is removed unless the read is partial); true for a
    // partial read, else when "version", "bypassed" and "chunk" were present.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    Serialization::CMemDataObject& GetData() { return data; }
    const Serialization::CMemDataObject& GetData() const { return data; }
    bool IsEmpty() const { return data.GetCount() == 0; }

private:
    Serialization::CMemDataObject data;
};

} // namespace Velmo::Audio::VST3Host
