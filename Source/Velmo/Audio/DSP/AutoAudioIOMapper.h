#pragma once

// Channel counts for hosted plug-ins. CAutoAudioIOMapper works out the counts a hosted
// processor runs with from the counts its host offers: at least the given minimums, and a
// shape the processor can take (a processor with more outputs than inputs is not squeezed
// into fewer outputs than inputs, and the reverse). An inner configuration, when given,
// adjusts the request first. CAutoAudioIOMappingFactory hands out copies of one mapper under
// the name "AudioInitConfig", which is where a hosted plug-in value looks for it in its slot's
// metadata.
//
// Both are immutable once built: any thread may use them. Copyable.

#include "Velmo/Audio/DSP/AudioInitConfig.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"

namespace Velmo::Audio::DSP
{

class CAutoAudioIOMapper : public IAudioInitConfig
{
public:
    static constexpr char InterfaceId[] = "{A0BE585B-1E48-4115-926B-735420DD2024}";

    // `inner` is not owned and may be null.
    CAutoAudioIOMapper(int minimumInputs = 0, int minimumOutputs = 0, const IAudioInitConfig* inner = nullptr)
        : minimumInputs(minimumInputs), minimumOutputs(minimumOutputs), inner(inner)
    {
    }

    CAudioInitRecord AdjustInitConfig(const IProcessInfo& info, const CAudioInitRecord& requested) const override;


private:
    int minimumInputs;
    int minimumOutputs;
    const IAudioInitConfig* inner;
};

class CAutoAudioIOMappingFactory : public virtual Runtime::IClonableNamedObjectsFactory
{
public:
    static constexpr char ObjectName[] = "AudioInitConfig";

    CAutoAudioIOMappingFactory() = default;
    explicit CAutoAudioIOMappingFactory(const CAutoAudioIOMapper& mapper) : mapper(mapper), holdsMapper(true) {}
    CAutoAudioIOMappingFactory(const CAutoAudioIOMappingFactory& source) = default;
    CAutoAudioIOMappingFactory& operator=(const CAutoAudioIOMappingFactory&) = delete;

    // A new CAutoAudioIOMapper (seen as IAudioInitConfig) for "AudioInitConfig" asked under an
    // id of the init-config interface; null otherwise.
    void* CreateObject(const char* name, const char* interfaceId, System::IThreadInvoker* clientInvoker) const override;
    bool DestroyObject(void* object, const char* interfaceId) const override;
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;
    Runtime::IClonableNamedObjectsFactory* Clone() const override { return new CAutoAudioIOMappingFactory(*this); }

    // True for the ids under which the init-config interface is asked for.
    static bool IsInitConfigId(const char* interfaceId);

private:
    CAutoAudioIOMapper mapper;
    bool holdsMapper = false;
};

} // namespace Velmo::Audio::DSP
