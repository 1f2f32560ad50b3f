#pragma once

// The one place that names the product's DSP core. Every road to an instance (the registry's
// plug-in factory, the host adapter's parameters object and its description) creates the
// core through PluginCore.
//
// Until the network mixer joins the tree, a stereo gain stands in for it, so that the module,
// the host adapter and the command-line host can be built and tested end to end.

#include "Velmo/Audio/DSP/Filters/Gain.h"

namespace QXGainhall
{

class CStandInCore : public Velmo::Audio::DSP::Filters::CGain
{
public:
    CStandInCore() : CGain(MakeCreate()) {}

private:
    static Create MakeCreate()
    {
        Create create;
        create.channelsCount = 2;
        return create;
    }
};

using PluginCore = CStandInCore;

} // namespace QXGainhall
