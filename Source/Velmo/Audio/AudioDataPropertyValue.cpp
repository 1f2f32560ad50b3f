/*
 * Holds a loaded audio block and, when the target rate differs from its own, a second block
 * resampled from it. `current` owns nothing: it points to the block in `loaded` or `converted`, so
 * code that releases either must set it again before it is read. SetAudioData and a change of rate
 * do so through Update, which chooses between the two. IsEqual compares `current`, while saving
 * takes the loaded block.
 */
#include "Velmo/Audio/AudioDataPropertyValue.h"

#include <cstdio>
#include <cstring>

#include "Velmo/Audio/AudioDataResampling.h"
#include "Velmo/Audio/AudioDataSerialization.h"
#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Runtime/ObjectFactory.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio
{

namespace
{

using DataItem = Core::MTRefCountItem<DSP::IAudioData*, Core::OwnedPtr<DSP::IAudioData>>;

// Null both without a holder and for a holder of null, which is how Update records a failed
// conversion.
DSP::IAudioData* HeldData(const Core::IRefCountItem<DSP::IAudioData*>* holder)
{
    return holder != nullptr ? holder->GetValue() : nullptr;
}

} // namespace

bool AudioDataEquals(const DSP::IAudioData& a, const DSP::IAudioData& b)
{
    if (a.GetSampleRate() != b.GetSampleRate() || a.GetSamplesCount() != b.GetSamplesCount())
        return false;
    // Reading samples goes through the writable stream vector; comparing changes nothing.
    return DSP::AreStreamsEqual(const_cast<DSP::IAudioData&>(a).GetStreams(),
                                const_cast<DSP::IAudioData&>(b).GetStreams());
}

CAudioDataPropertyValue::CAudioDataPropertyValue(DSP::IAudioData* data, bool autoResample)
    : autoResample(autoResample)
{
    if (data != nullptr)
    {
        // No Update is needed after this, as the target rate is the block's own.
        loaded = new DataItem(data);
        current = data;
        targetRate = data->GetSampleRate();
    }
}

CAudioDataPropertyValue::CAudioDataPropertyValue(const CAudioDataPropertyValue& source)
    : IDynamicObject(), ISerialize(), IDeSerialize(), ISerializable(), ITypeSerializable(), IDynamicPropertyValue(),
      ISampleRate(), loaded(source.loaded), converted(source.converted), current(source.current),
      targetRate(source.targetRate), autoResample(source.autoResample)
{
    // Each copy holds its own references, so its `current` stays valid after the source replaces
    // its data or changes its rate.
    if (loaded != nullptr)
        loaded->AddRef();
    if (converted != nullptr)
        converted->AddRef();
}

CAudioDataPropertyValue::~CAudioDataPropertyValue()
{
    ReleaseConverted();
    if (loaded != nullptr)
        loaded->Release();
}

const DSP::IAudioData* CAudioDataPropertyValue::GetLoadedData() const
{
    return HeldData(loaded);
}

void CAudioDataPropertyValue::ReleaseConverted()
{
    if (converted != nullptr)
        converted->Release();
    converted = nullptr;
}

void CAudioDataPropertyValue::SetAudioData(DSP::IAudioData* data)
{
    ReleaseConverted();
    if (loaded != nullptr)
        loaded->Release();
    loaded = nullptr;
    current = nullptr;
    if (data != nullptr)
    {
        loaded = new DataItem(data);
        current = data;
        // A target set earlier survives new data: with 48000 set, a 44100 block is converted when
        // autoResample is on, while the target becomes 44100 when it is off.
        if (targetRate == 0.0 || !autoResample)
            targetRate = data->GetSampleRate();
    }
    Update();
}

void CAudioDataPropertyValue::SetSampleRate(double sampleRate)
{
    if (sampleRate == targetRate)
        return;
    targetRate = sampleRate;
    Update();
}

void CAudioDataPropertyValue::Update()
{
    DSP::IAudioData* source = HeldData(loaded);
    // `current` is already null here; the target rate is kept for a later SetAudioData.
    if (source == nullptr)
        return;
    if (targetRate != 0.0 && targetRate != source->GetSampleRate())
    {
        DSP::IAudioData* made = HeldData(converted);
        if (made == nullptr || made->GetSampleRate() != targetRate)
        {
            // Conversion starts from the loaded block, not from the previous conversion, so
            // repeated rate changes do not add up their losses.
            ReleaseConverted();
            // A failed conversion leaves a holder of nothing: the value then exposes no data
            // rather than data at the wrong rate.
            converted = new DataItem(ResampleAudioData(*source, targetRate, 1).release());
        }
        current = HeldData(converted);
    }
    else
    {
        ReleaseConverted();
        current = source;
    }
}

const void* CAudioDataPropertyValue::GetInterface(const char* interfaceId) const
{
    return const_cast<CAudioDataPropertyValue*>(this)->GetInterface(interfaceId);
}

void* CAudioDataPropertyValue::GetInterface(const char* interfaceId)
{
    if (Runtime::Detail::SameId(interfaceId, ClassId))
        return this;
    if (Runtime::Detail::SameId(interfaceId, AudioDataInterfaceId))
        return current;
    // The cast selects the ISampleRate base, whose address may differ from `this`; once turned
    // into a void pointer it can no longer be adjusted.
    if (Runtime::Detail::SameId(interfaceId, DSP::ISampleRate::InterfaceId))
        return autoResample ? static_cast<DSP::ISampleRate*>(this) : nullptr;
    return nullptr;
}

bool CAudioDataPropertyValue::Serialize(Serialization::IWriteDataStream& stream) const
{
    const DSP::IAudioData* data = HeldData(loaded);
    bool result = stream.WriteBool("autoResample", autoResample);
    // The write stands before `&& result` so that a failed field does not skip the later ones.
    result = stream.WriteBool("isNull", data == nullptr) && result;
    if (data != nullptr)
        result = WriteAudioData(stream, data) && result;
    return result;
}

bool CAudioDataPropertyValue::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    bool newAutoResample = autoResample;
    const bool readAutoResample = stream.ReadBool("autoResample", &newAutoResample);
    const DSP::IAudioData* data = HeldData(loaded);
    bool isNull = data == nullptr;
    const bool readIsNull = stream.ReadBool("isNull", &isNull);
    if (isNull)
    {
        // A full null record must state both flags; otherwise an empty one would pass for "no
        // data" when nothing is loaded.
        if (!(readAutoResample && readIsNull) && !partial)
            return false;
        autoResample = newAutoResample;
        SetAudioData(nullptr);
        return true;
    }
    std::unique_ptr<CAudioData> block = ReadAudioData(stream, data);
    if (block == nullptr)
        return false;
    // Set before SetAudioData, which reads it to choose the target rate, but only once the block
    // has been read, as a failure above must not alter it.
    autoResample = newAutoResample;
    SetAudioData(block.release());
    return true;
}

DataModel::Objects::IDynamicPropertyValue* CAudioDataPropertyValue::Clone() const
{
    return new CAudioDataPropertyValue(*this);
}

bool CAudioDataPropertyValue::IsEqual(const DataModel::Objects::IDynamicPropertyValue& other) const
{
    const auto* value = static_cast<const CAudioDataPropertyValue*>(other.GetInterface(ClassId));
    if (value == nullptr)
        return false;
    // Only the exposed data counts: the same audio at 44100 and converted to 48000 is unequal, and
    // autoResample is not compared.
    if (current != nullptr && value->current != nullptr)
        return AudioDataEquals(*current, *value->current);
    return current == nullptr && value->current == nullptr;
}

} // namespace Velmo::Audio

// Explicit instantiation emits the factory's members here, though nothing else in this file names
// them.
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::CAudioDataPropertyValue,
                                               Velmo::DataModel::Objects::IDynamicPropertyValue>;
