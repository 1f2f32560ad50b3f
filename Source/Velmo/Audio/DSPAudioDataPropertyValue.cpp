/*
 * Exposes the held audio data through interface ids and uses it for serialization, cloning and
 * comparison. Comparison asks the other value for the audio data interface, so it does not depend
 * on that value's class.
 */
#include "Velmo/Audio/DSPAudioDataPropertyValue.h"

#include "Velmo/Audio/AudioDataPropertyValue.h"
#include "Velmo/Audio/AudioDataSerialization.h"
#include "Velmo/Runtime/ObjectFactory.h"
#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::Audio
{

const void* CDSPAudioDataPropertyValue::GetInterface(const char* interfaceId) const
{
    return const_cast<CDSPAudioDataPropertyValue*>(this)->GetInterface(interfaceId);
}

void* CDSPAudioDataPropertyValue::GetInterface(const char* interfaceId)
{
    if (Runtime::Detail::SameId(interfaceId, ClassId))
        return this;
    // The cast must come before the conversion to void*, because IsEqual casts the result straight
    // back to IAudioData.
    if (Runtime::Detail::SameId(interfaceId, AudioDataInterfaceId))
        return static_cast<DSP::IAudioData*>(&data);
    return nullptr;
}

bool CDSPAudioDataPropertyValue::Serialize(Serialization::IWriteDataStream& stream) const
{
    return WriteAudioData(stream, &data);
}

DataModel::Objects::IDynamicPropertyValue* CDSPAudioDataPropertyValue::Clone() const
{
    // The clone is another class, holding a newly allocated copy of the data.
    return new CAudioDataPropertyValue(new CAudioData(data), true);
}

bool CDSPAudioDataPropertyValue::IsEqual(const DataModel::Objects::IDynamicPropertyValue& other) const
{
    const auto* otherData = static_cast<const DSP::IAudioData*>(other.GetInterface(AudioDataInterfaceId));
    // A value without audio data compares unequal.
    return otherData != nullptr && AudioDataEquals(*otherData, data);
}

} // namespace Velmo::Audio

template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::CDSPAudioDataPropertyValue,
                                               Velmo::DataModel::Objects::IDynamicPropertyValue>;
