/*
 * Builds the effect in its constructor from three stages, wave shaper, low-pass and output level,
 * each mapped onto the chain's parameters right after it is added, with the low-pass slope
 * doubling as that stage's on switch.
 */
#include "PluginsFilters/NetMixer/WaveShaperWithFilter.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/Filters/ButterworthLowPassFilter.h"
#include "Velmo/Audio/DSP/Filters/Level.h"
#include "Velmo/Audio/DSP/Filters/SimpleWaveShaper.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

using namespace Velmo::Audio::DSP;
using Velmo::DataModel::Objects::CParamInfo;
using Velmo::DataModel::Objects::IConstParamInfo;

namespace
{
// Not a number counts as 0: the stage stays bypassed.
bool SlopeEnables(double value) { return value < 0.0 || value > 0.0; }

CParamInfo Renamed(const IFilter& filter, int index, const char* name)
{
    // The name is set on a copy, so the filter's own parameter info keeps its name.
    CParamInfo copy(*filter.GetInputParamInfos().GetAt(index));
    copy.SetName(name);
    return copy;
}
} // namespace

CWaveShaperWithFilter::CWaveShaperWithFilter(int channelsCount) : CFilterChain(3)
{
    AddFilter(new Filters::CSimpleWaveShaper(channelsCount), true);
    MapAllObjects(nullptr, nullptr);

    Filters::CButterworthFilter::Create lowPass;
    lowPass.channelsCount = channelsCount;
    // Order 4 at 6 dB per octave for each order gives the 24 dB/oct limit.
    lowPass.maxOrder = 4;
    const int stage = AddFilter(new Filters::CButterworthLowPassFilter(lowPass), true);
    const IFilter& filter = *GetFilter(stage);
    const CParamInfo slope = Renamed(filter, 1, "Filter Slope");
    // The slope must be mapped before it can serve as the enable parameter: 12 turns the stage on,
    // 0 turns it off.
    SetEnableParam(MapInputParamAs(1, &slope), SlopeEnables);
    const CParamInfo cutoff = Renamed(filter, 0, "Filter Cutoff");
    MapInputParamAs(0, &cutoff);

    AddFilter(new Filters::CLevel(channelsCount), true);
    MapAllObjects("Out ", nullptr);
    SetProductInfo(MakeEffectProductInfo("Wave Shaper"));
    SetProcessInfo(MakeSymmetricProcessInfo(channelsCount));
}
