#pragma once

// The two init configurations the mixer hands to its sub-filters and hosted plug-ins.
// CStereoIOAudioInitConfig runs a processor with at most two inputs and two outputs;
// CHardWiredInitConfig runs a filter with the channel counts of its own configuration,
// whatever its host offers. Stateless: one process-wide instance of each, any thread.

#include "Velmo/Audio/DSP/AudioInitConfig.h"

namespace PluginsFilters
{

class CStereoIOAudioInitConfig : public Velmo::Audio::DSP::IAudioInitConfig
{
public:
    Velmo::Audio::DSP::CAudioInitRecord AdjustInitConfig(
        const Velmo::Audio::DSP::IProcessInfo& info,
        const Velmo::Audio::DSP::CAudioInitRecord& requested) const override;

    static CStereoIOAudioInitConfig& GetInstance();
};

class CHardWiredInitConfig : public Velmo::Audio::DSP::IAudioInitConfig
{
public:
    Velmo::Audio::DSP::CAudioInitRecord AdjustInitConfig(
        const Velmo::Audio::DSP::IProcessInfo& info,
        const Velmo::Audio::DSP::CAudioInitRecord& requested) const override;

    static CHardWiredInitConfig& GetInstance();
};

} // namespace PluginsFilters
