#pragma once

// Feeding impulse responses to a Convolver in tests: IR blocks, the IR value set as one
// change, and bounded waits for the preparation task.

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "EffectTestSupport.h"
#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/AudioDataPropertyValue.h"
#include "Velmo/Audio/DSP/Filters/Convolver.h"
#include "Velmo/Core/RefCountItem.h"

namespace ConvolverTestSupport
{
using namespace FilterTest;
using Velmo::Audio::CAudioData;
using Velmo::Audio::CAudioDataPropertyValue;
using Velmo::Audio::DSP::Filters::CConvolver;

using IRHolder = Velmo::Core::MTRefCountItem<const Velmo::DataModel::Objects::IDynamicPropertyValue&,
                                             Velmo::Core::OwnedPtr<Velmo::DataModel::Objects::IDynamicPropertyValue>>;

inline std::unique_ptr<CAudioData> MakeIR(const std::vector<std::vector<float>>& channels, double rate)
{
    auto block = std::make_unique<CAudioData>();
    block->sampleRate = rate;
    const size_t samples = channels.empty() ? 0 : channels[0].size();
    block->SetLayout(samples, int(channels.size()));
    for (size_t c = 0; c < channels.size(); ++c)
    {
        Velmo::Audio::DSP::CAudioStream& channel = block->channels[int(c)];
        channel.data = new float[std::max<size_t>(samples, 1)];
        channel.owned = true;
        channel.length = int(samples);
        std::copy(channels[c].begin(), channels[c].end(), channel.data);
    }
    return block;
}

// Sets the IR value (and the params, when given) as one change.
inline void SetIR(CConvolver& convolver, std::unique_ptr<CAudioData> ir, const std::vector<double>& params = {})
{
    CFilterProperties properties;
    properties.SetToDefaults(convolver);
    properties.ClearDirtyFlags();
    for (size_t i = 0; i < params.size(); ++i)
    {
        properties.GetParamValues().SetValue(int(i), params[i]);
        properties.GetDirtyFlags(FilterObjectParams).GetAt(int(i))->SetDirty();
    }
    auto* item = new IRHolder(new CAudioDataPropertyValue(ir.release(), false));
    properties.GetCustomPropertyValues().SetValue(0, item);
    item->Release();
    properties.GetDirtyFlags(FilterObjectCustomProperties).GetAt(0)->SetDirty();
    convolver.UpdateInputs(properties);
}

// Waits (bounded) until the task has published `generation` sets.
inline bool WaitForGeneration(CConvolver& convolver, int generation)
{
    for (int i = 0; i < 2000; ++i)
    {
        if (convolver.GetPreparedGeneration() >= generation)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Init pushes the defaults, whose preparation publishes set 1 (no IR yet).
inline void InitAndSettle(CConvolver& convolver, double rate, int block)
{
    convolver.Init(rate, EffectConfig(block));
    ASSERT_TRUE(WaitForGeneration(convolver, 1));
}

} // namespace ConvolverTestSupport
