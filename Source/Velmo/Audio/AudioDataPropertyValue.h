#pragma once

#include "Velmo/Audio/DSP/AudioData.h"
#include "Velmo/Audio/DSP/SampleRate.h"
#include "Velmo/Core/RefCountItem.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::Audio
{

// Interface id under which property values hand out their DSP::IAudioData.
inline constexpr char AudioDataInterfaceId[] = "{629F8BB5-C3C2-4F6E-8C12-F93F8A275F4F}";

// Equal rates, equal samples counts and equal channels (same count, lengths and samples).
bool AudioDataEquals(const DSP::IAudioData& a, const DSP::IAudioData& b);

// A custom-property value holding audio data (an audio file's content). With autoResample on
// it follows the processing sample rate told through DSP::ISampleRate: it then exposes a
// copy converted to that rate, while the loaded data is what it saves. Clones share the
// loaded and converted blocks through interlocked holders, so a clone handed to another
// thread keeps its blocks alive; the values themselves carry no lock. Conversion runs on
// the thread that sets the data or the rate (never the audio thread).
class CAudioDataPropertyValue : public virtual DataModel::Objects::IDynamicPropertyValue,
                                public virtual DSP::ISampleRate
{
public:
    static constexpr char ClassId[] = "{81C2491E-6BA9-4C43-BCC7-D3231E48DE2F}";
    using Holder = Core::IRefCountItem<DSP::IAudioData*>;

    // Takes ownership of `data` (null: no data); the target rate becomes the data's rate.
    explicit CAudioDataPropertyValue(DSP::IAudioData* data = nullptr, bool autoResample = true);
    // Shares both holders.
    CAudioDataPropertyValue(const CAudioDataPropertyValue& source);
    CAudioDataPropertyValue& operator=(const CAudioDataPropertyValue&) = delete;
    ~CAudioDataPropertyValue() override;

    // Replaces the loaded data (taking ownership; null: none) and drops the converted data.
    // The target rate follows the data's rate when none was set or autoResample is off.
    void SetAudioData(DSP::IAudioData* data);
    // The data exposed: the converted data when there is some, else the loaded data.
    const DSP::IAudioData* GetAudioData() const { return current; }
    const DSP::IAudioData* GetLoadedData() const;
    bool GetAutoResample() const { return autoResample; }

    // Sets the target rate and converts the loaded data to it when they differ.
    void SetSampleRate(double sampleRate) override;
    double GetSampleRate() const override { return targetRate; }

    // Itself for its class id, the current data for AudioDataInterfaceId, its ISampleRate
    // only while autoResample is on; null for anything else.
    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;

    const char* GetTypeId() const override { return ClassId; }
    // "autoResample", "isNull", then the loaded data's values (never the converted data).
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Reads "autoResample", "isNull" and the data (the loaded data giving the defaults of a
    // partial stream). A record that cannot be read is refused and changes nothing.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    DataModel::Objects::IDynamicPropertyValue* Clone() const override;
    // True when `other` is a value of this class and both expose equal data, or neither
    // exposes any.
    bool IsEqual(const DataModel::Objects::IDynamicPropertyValue& other) const override;

private:
    // Makes `current` the loaded data or its conversion to the target rate.
    void Update();
    void ReleaseConverted();

    Holder* loaded = nullptr;
    Holder* converted = nullptr;
    DSP::IAudioData* current = nullptr;
    double targetRate = 0.0;
    bool autoResample;
};

} // namespace Velmo::Audio
