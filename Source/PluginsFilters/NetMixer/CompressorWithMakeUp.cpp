/*
 * Builds a two-stage chain, compressor then gain, both for the same channel count, and describes
 * it as one effect.
 */
#include "PluginsFilters/NetMixer/CompressorWithMakeUp.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"
#include "Velmo/Audio/DSP/Filters/SimpleCompressor.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

using namespace Velmo::Audio::DSP;

CCompressorWithMakeUp::CCompressorWithMakeUp(int channelsCount) : CFilterChain(2)
{
    AddFilter(new Filters::CSimpleCompressor(channelsCount), true);
    // Comes before the gain is added, so the compressor's objects are mapped without the prefix
    // given below.
    MapAllObjects(nullptr, nullptr);
    Filters::CGain::Create gain;
    gain.channelsCount = channelsCount;
    gain.minGain = 0.0;
    gain.maxGain = 40.0;
    gain.valueFormat = "%+.1f";
    AddFilter(new Filters::CGain(gain), true);
    MapAllObjects("Makeup ", nullptr);
    SetProductInfo(MakeEffectProductInfo("Compressor"));
    SetProcessInfo(MakeSymmetricProcessInfo(channelsCount));
}
