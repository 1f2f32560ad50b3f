/*
 * Hands an object its surroundings by asking it for one interface after another and skipping those
 * it doesn't offer. The descriptor variant wraps its preferences source in a stack adapter and
 * then takes the same path as the direct one. Metadata and preferences go first, then the sample
 * rate, and the full record last. Two independent helpers inspect input buses and blank MIDI data.
 */
#include "Velmo/Audio/DSP/AudioContext.h"

#include <cstring>

#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/DSP/SampleRate.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/Plugin/MetadataConnect.h"
#include "Velmo/Audio/Plugin/PreferencesConnect.h"
#include "Velmo/DataModel/ConstObjectInfo.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::Audio::DSP
{

namespace
{

// The cast checks nothing at run time, so whatever the object returns for I's id must really point
// to an I; callers test the result for null.
template <class I>
I* Find(Runtime::IDynamicObject& object)
{
    return static_cast<I*>(object.GetInterface(I::InterfaceId));
}

// Named-objects face of a descriptor: forwards to its metadata, offers nothing without one.
class CDescriptorPreferences : public Runtime::INamedObjectsFactory
{
public:
    // Only a reference is kept, so the descriptor must outlive the adapter. Its metadata is asked
    // for again on each call rather than cached.
    explicit CDescriptorPreferences(const DataModel::IConstObjectInfo& descriptor) : descriptor(descriptor) {}

    void* CreateObject(const char* name, const char* interfaceId, System::IThreadInvoker* clientInvoker) const override
    {
        const Runtime::INamedObjectsFactory* metadata = descriptor.GetMetadata();
        return metadata ? metadata->CreateObject(name, interfaceId, clientInvoker) : nullptr;
    }
    bool DestroyObject(void* object, const char* interfaceId) const override
    {
        const Runtime::INamedObjectsFactory* metadata = descriptor.GetMetadata();
        return metadata && metadata->DestroyObject(object, interfaceId);
    }
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override
    {
        const Runtime::INamedObjectsFactory* metadata = descriptor.GetMetadata();
        return metadata ? metadata->CreateNamesIterator() : nullptr;
    }

private:
    const DataModel::IConstObjectInfo& descriptor;
};

} // namespace

void ConnectAudioContextFromDescriptor(Runtime::IDynamicObject& object, const DataModel::IConstObjectInfo* source,
                                       const DataModel::IConstObjectInfo* preferencesSource,
                                       const CAudioInitRecord* info)
{
    if (!preferencesSource)
    {
        ConnectAudioContext(object, source, nullptr, info);
        return;
    }
    // The adapter dies when this function returns, so the receiving object must not keep the
    // preferences pointer beyond the call.
    const CDescriptorPreferences preferences(*preferencesSource);
    ConnectAudioContext(object, source, &preferences, info);
}

void ConnectAudioContext(Runtime::IDynamicObject& object, const DataModel::IConstObjectInfo* source,
                         const Runtime::INamedObjectsFactory* preferences, const CAudioInitRecord* info)
{
    if (source)
        if (const Runtime::INamedObjectsFactory* metadata = source->GetMetadata())
            if (auto* connect = Find<Plugin::IMetadataConnect>(object))
                connect->Connect(metadata);

    if (preferences)
        if (auto* connect = Find<Plugin::IPreferencesConnect>(object))
            connect->ConnectPreferences(preferences);

    if (!info)
        return;
    // The rate is set before Init, so an object offering both interfaces already runs at the
    // record's rate when Init is called. An equal rate is not set again.
    if (auto* sampleRate = Find<ISampleRate>(object); sampleRate && sampleRate->GetSampleRate() != info->sampleRate)
        sampleRate->SetSampleRate(info->sampleRate);
    if (auto* init = Find<IAudioInit>(object))
    {
        // Init sees a local copy, so a change to the caller's record while it runs cannot reach
        // it.
        const CAudioInitRecord copy = *info;
        init->Init(copy);
    }
}

bool HasMultipleInputBusses(const IProcessInfo& info)
{
    const auto& alternatives = info.GetIOConfigurations();
    // The main configuration counts only when there are no alternatives. With alternatives of 1
    // and 2 input buses the answer is true, even if the main one has a single bus.
    if (alternatives.GetCount() == 0)
        return info.GetInputBuses().GetCount() > 1;
    for (int k = 0; k < alternatives.GetCount(); ++k)
        if (alternatives.GetAt(k)->GetInputBuses().GetCount() > 1)
            return true;
    return false;
}

void ClearMIDIEventBytes(MIDI::IMIDIEvent& event)
{
    unsigned char* bytes = event.GetBytes();
    const int size = event.GetSize();
    // The size test also keeps a negative size from turning into a huge unsigned count in the
    // cast.
    if (bytes && size > 0)
        std::memset(bytes, 0, size_t(size));
}

} // namespace Velmo::Audio::DSP
