#pragma once

// The built-in gain effect at -6 dB, initialized for blocks of `blockSize`: the reference
// that hosted gain plug-ins are measured against.

#include <memory>

#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"

namespace Velmo::Bench
{

inline std::unique_ptr<Audio::DSP::Filters::CGain> MakeBuiltInGain(int channels, int blockSize, double sampleRate)
{
    using namespace Audio::DSP;
    Filters::CGain::Create create;
    create.channelsCount = channels;
    auto gain = std::make_unique<Filters::CGain>(create);
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = blockSize;
    gain->Init(sampleRate, config);
    CFilterProperties properties;
    properties.Resize(*gain);
    properties.GetParamValues().SetValue(0, -6.0);
    properties.GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
    gain->UpdateInputs(properties);
    return gain;
}

} // namespace Velmo::Bench
