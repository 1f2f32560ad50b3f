#pragma once

// Driving a built-in effect through IFilter in the effect tests: initialisation with the
// defaults pushed, parameter changes between blocks, ramped blocks, and the texts of
// parameter descriptors.

#include <memory>
#include <string>
#include <vector>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"

namespace FilterTest
{

inline CFilterInitConfig EffectConfig(int maxBlockSize = 64)
{
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = maxBlockSize;
    config.rampOrders = 1;
    return config;
}

// Sets the first values.size() params (flagged), leaving the others at their defaults.
inline void SetParams(IFilter& filter, const std::vector<double>& values)
{
    CFilterProperties properties;
    properties.SetToDefaults(filter);
    properties.ClearDirtyFlags();
    for (size_t i = 0; i < values.size(); ++i)
    {
        properties.GetParamValues().SetValue(int(i), values[i]);
        properties.GetDirtyFlags(FilterObjectParams).GetAt(int(i))->SetDirty();
    }
    filter.UpdateInputs(properties);
}

// Sets the params to `from`, then processes one block carrying a ramp of them to `to` over n
// samples.
inline void ProcessRamp(IFilter& filter, const std::vector<double>& from, const std::vector<double>& to,
                        AudioStreamVector* inputs, AudioStreamVector* outputs, int n)
{
    SetParams(filter, from);
    CFilterPropertiesVariations variations;
    variations.InitDefaults(filter, 1);
    variations.ApplyTo(true);
    for (size_t i = 0; i < from.size(); ++i)
    {
        variations.GetStart().GetParamValues().SetValue(int(i), from[i]);
        variations.GetEnd().GetParamValues().SetValue(int(i), to[i]);
        variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(int(i))->SetDirty();
    }
    variations.ComputeRamps(n);
    CFilterProcessContext context = MakeContext(inputs, outputs, n);
    context.variations = &variations;
    filter.Process(context);
    variations.ApplyTo(true);
}

inline std::string ValueText(const Velmo::DataModel::Objects::IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText()->ValueToText(value, &text);
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

} // namespace FilterTest
