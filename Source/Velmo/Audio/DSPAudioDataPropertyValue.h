#pragma once

#include "Velmo/Audio/AudioData.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::Audio
{

// The processing side's audio-data property value: it holds one block by value, writes it
// and never reads anything back. Its clone is a model-side CAudioDataPropertyValue holding a
// copy of the block. One thread at a time.
class CDSPAudioDataPropertyValue : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    static constexpr char ClassId[] = "{E0891B28-5F48-4F15-A3C6-868DFB446586}";

    CDSPAudioDataPropertyValue() = default;
    CDSPAudioDataPropertyValue(const CDSPAudioDataPropertyValue&) = delete;
    CDSPAudioDataPropertyValue& operator=(const CDSPAudioDataPropertyValue&) = delete;

    // The held block, filled by the processing side.
    CAudioData& GetData() { return data; }
    const CAudioData& GetData() const { return data; }

    // Itself for its class id, the held block for AudioDataInterfaceId; null otherwise.
    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;

    const char* GetTypeId() const override { return ClassId; }
    // The held block's values, nothing else.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Write-only: always false, nothing read.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override { return false; }

    // A CAudioDataPropertyValue (autoResample on) owning a copy of the held block.
    DataModel::Objects::IDynamicPropertyValue* Clone() const override;
    // `other` exposes audio data equal to the held block.
    bool IsEqual(const DataModel::Objects::IDynamicPropertyValue& other) const override;

private:
    CAudioData data;
};

} // namespace Velmo::Audio
