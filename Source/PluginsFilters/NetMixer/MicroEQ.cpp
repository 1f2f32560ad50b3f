/*
 * Builds a small equalizer as a chain of three filters: bass peak, gain and treble peak. Both
 * constructors go through Build, which adds each filter and sets up its parameters before adding
 * the next. The user sees three percent controls, while the chain's mapping turns them into
 * decibels and holds the peaks' other parameters constant.
 */
#include "PluginsFilters/NetMixer/MicroEQ.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"
#include "Velmo/Audio/DSP/Filters/PeakFilter.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"

using namespace Velmo::Audio::DSP;
using Velmo::DataModel::Objects::CParamInfo;

namespace
{
// The format shows the sign and no decimals, so 35 reads +35.
CParamInfo PercentControl(const char* name)
{
    return CParamInfo(2, -100.0, 100.0, 0.0, name, "%", nullptr,
                      new Velmo::DataModel::Objects::CParamValueToText("%+.0f", false, "{value}"));
}

// Full travel of 100 percent is 15 dB, and the centre at 0 percent is 0 dB.
constexpr double DecibelsPerPercent = 0.15;
} // namespace

CMicroEQ::CMicroEQ(int channelsCount) : CFilterChain(3) { Build(channelsCount); }

CMicroEQ::CMicroEQ(const CMicroEQ& source) : IFilter(), CFilterChain(3)
{
    // Only the channel count is read from the source; its control values are not copied here.
    Build(source.GetProcessInfo().GetInputs().GetCount());
}

void CMicroEQ::Build(int channelsCount)
{
    // Not in the effects' table: the product's own filter.
    SetProductInfo(CFilterProductInfo(EffectsVendor, "Micro EQ", "1.0", "Copyright (c) 2012-2020 Ostrand Audio"));
    SetProcessInfo(MakeSymmetricProcessInfo(channelsCount));
    Filters::CPeakFilter::Create peak;
    peak.channelsCount = channelsCount;

    AddFilter(new Filters::CPeakFilter(peak), true);
    const int bass = AddInputParam(PercentControl("Bass"));
    // The parameter numbers here and below belong to the filter added last, so these calls must
    // stay between its AddFilter and the next one.
    SetInputParamConstant(0, 34.0);
    SetInputParamConstant(1, 5.34);
    MapInputParamTo(2, bass, DecibelsPerPercent, 0.0);

    const int gain = AddInputParam(PercentControl("Gain"));
    Filters::CGain::Create level;
    level.channelsCount = channelsCount;
    level.minGain = -13.0;
    level.maxGain = 13.0;
    level.valueFormat = "%+.2f";
    AddFilter(new Filters::CGain(level), true);
    MapInputParamTo(0, gain, DecibelsPerPercent, 0.0);

    AddFilter(new Filters::CPeakFilter(peak), true);
    const int treble = AddInputParam(PercentControl("Treble"));
    SetInputParamConstant(0, 9500.0);
    // Above the peak filter's own range on purpose: the chain passes it on unclamped.
    SetInputParamConstant(1, 10.0);
    MapInputParamTo(2, treble, DecibelsPerPercent, 0.0);
}
