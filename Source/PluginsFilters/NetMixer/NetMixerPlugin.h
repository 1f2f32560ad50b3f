#pragma once

// The product's DSP core as the plug-in model creates it: the mixer with its fixed channel
// counts (4 inputs: main and side chain; busses of 2) and the four stereo host layouts
// "Stereo", "Stereo SC", "Stereo Aux" and "Stereo Aux SC".

#include "PluginsFilters/NetMixer/NetMixer.h"

namespace PluginsFilters
{

class CNetMixerPlugin : public CNetMixer
{
public:
    CNetMixerPlugin();

    // The layouts, built once per process and shared.
    static const Velmo::Audio::DSP::IProcessInfo& GetIOLayouts();

private:
    void SetupIOConfigurations();
};

} // namespace PluginsFilters
