#pragma once

// Small pieces shared by the built-in effects: parameter descriptors with a printf value
// text, integer rounding of parameter values, the flush of tiny doubles, the unity-path copy
// and the loading of single-value ramp orders.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/ConstFilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"

namespace Velmo::Audio::DSP::Filters
{

// Parameter types of the descriptors.
constexpr int TwoStateParam = 0;
constexpr int IntegerParam = 1;
constexpr int ContinuousParam = 2;
constexpr int TriggerParam = 3;

// ln 10: a one-pole coefficient exp(-ln 10 / T) shrinks a distance 20 dB in T samples.
constexpr double Ln10 = 2.302585092994046;

// 0.01 rounded to single precision, the percent step of the spread and the pan: Spread 0
// reaches k = -1, and Pan 100 reaches p = 1, only within about 2.2e-8.
constexpr double PercentStep = 0.009999999776482582;

// A param whose value text is `format` placed in "{value}", without SI prefixes.
inline DataModel::Objects::CParamInfo MakeFormattedParam(int type, const char* name, const char* unit, double min,
                                                         double max, double defaultValue, const char* format,
                                                         const char* comment = nullptr,
                                                         DataModel::Objects::IParamPositionMapper* mapper = nullptr)
{
    return DataModel::Objects::CParamInfo(type, min, max, defaultValue, name, unit, comment,
                                          new DataModel::Objects::CParamValueToText(format, false, "{value}"), mapper);
}

// Truncated toward zero, saturating at the int range; NaN gives 0. Lengths computed from
// parameter values stay defined whatever value a preset carries.
inline int TruncateToInt(double value)
{
    if (value != value)
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return int(value);
}

// Halves go away from zero; the result saturates at the int range.
inline int RoundToInt(double value)
{
    return TruncateToInt(value >= 0.0 ? value + 0.5 : value - 0.5);
}

// A double whose biased exponent is 0 or 1 (magnitude below 2^-1021) becomes 0: recursive
// states and gains never carry denormals.
inline double FlushTiny(double value)
{
    return !(std::fabs(value) < 0x1p-1021) ? value : 0.0;
}

// One configuration named "Stereo", 2 inputs x 2 outputs, shared by the stereo effects.
inline const IProcessInfo& StereoProcessInfo()
{
    static const CProcessInfo info = []
    {
        CProcessInfo stereo(2, 2);
        stereo.SetName("Stereo");
        return stereo;
    }();
    return info;
}

// The pass-through of an effect at its neutral setting: inputs copied to the outputs
// (silence marks kept), or the outputs silenced when there are no inputs.
inline void CopyOrSilence(const CFilterProcessContext& context)
{
    if (context.inputs && context.outputs)
        CopyStreams(*context.inputs, *context.outputs, context.samplesCount);
    else if (context.outputs)
        SilenceStreams(*context.outputs, context.samplesCount);
}

// The start (or end) set of the block's input changes, when the block carries them.
inline void ApplyStartInputs(IFilter& filter, const CFilterProcessContext& context)
{
    if (context.variations)
        if (const IConstFilterProperties* start = context.variations->GetStartProperties())
            filter.UpdateInputs(*start);
}
inline void ApplyEndInputs(IFilter& filter, const CFilterProcessContext& context)
{
    if (context.variations)
        if (const IConstFilterProperties* end = context.variations->GetEndProperties())
            filter.UpdateInputs(*end);
}

// Loads orders 1..min(count, maxOrders) of a params ramp list into values[1..]: an order whose
// vector holds exactly one value d stores convert(d); other orders keep what they held.
// Returns the number of orders to follow.
template <class T, class Convert>
int LoadSingleRamps(const RampOrders& ramps, T* values, int maxOrders, Convert convert)
{
    const int orders = ramps.GetCount() < maxOrders ? ramps.GetCount() : maxOrders;
    for (int k = 1; k <= orders; ++k)
    {
        const Containers::IConstValueVector<double>* increments = ramps.GetAt(k - 1);
        if (increments && increments->GetCount() == 1)
            values[k] = convert(increments->GetValue(0));
    }
    return orders;
}

// value[k] += value[k + 1] from the highest loaded order down.
template <class T>
void AdvanceAdditive(T* values, int orders)
{
    for (int k = orders - 1; k >= 0; --k)
        values[k] += values[k + 1];
}

} // namespace Velmo::Audio::DSP::Filters
