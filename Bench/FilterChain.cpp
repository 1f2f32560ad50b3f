// Cost of one 64-sample stereo block at 48 kHz through a chain of 8 gain stages, as
// nanoseconds per sample and as the share of the block's real-time budget (64 / 48000 s) one
// core spends. The reference runs the same 8 gains one after another in place without the
// chain, so the ratio of the two is the chain's own overhead (views, pass-through, stage
// contexts and, with changes, the per-stage share of the block's variations).
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/FilterChain.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"

#include "BenchBlock.h"
#include "FloorRatio.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

using namespace Velmo::Audio::DSP;
using Velmo::Audio::DSP::Filters::CGain;

constexpr int BlockSize = 64;
constexpr int Channels = 2;
constexpr int Stages = 8;
constexpr double SampleRate = 48000.0;

CFilterInitConfig Config() { return Velmo::Bench::EffectConfig(BlockSize); }

CGain* MakeGain()
{
    CGain::Create create;
    create.channelsCount = Channels;
    return new CGain(create);
}

// Every input param of the filter set to `decibels`, flagged.
void SetAll(IFilter& filter, double decibels)
{
    CFilterProperties properties;
    properties.Resize(filter);
    for (int i = 0; i < filter.GetInputParamInfos().GetCount(); ++i)
    {
        properties.GetParamValues().SetValue(i, decibels);
        properties.GetDirtyFlags(FilterObjectParams).GetAt(i)->SetDirty();
    }
    filter.UpdateInputs(properties);
}

struct Buffers : Velmo::Bench::CBenchBlock
{
    Buffers() : CBenchBlock(Channels, BlockSize) {}
};

void ReportPerSample(benchmark::State& state)
{
    Velmo::Bench::ReportPerSample(state, BlockSize, Channels, SampleRate);
}

void EightGainsDirectReference(benchmark::State& state)
{
    std::vector<std::unique_ptr<CGain>> gains;
    for (int s = 0; s < Stages; ++s)
    {
        gains.emplace_back(MakeGain());
        gains.back()->Init(SampleRate, Config());
        SetAll(*gains.back(), -0.5);
    }
    Buffers buffers;
    CFilterProcessContext inPlace = buffers.context;
    inPlace.inputs = &buffers.outputs;
    for (auto _ : state)
    {
        gains[0]->Process(buffers.context);
        for (int s = 1; s < Stages; ++s)
            gains[s]->Process(inPlace);
        benchmark::ClobberMemory();
    }
    ReportPerSample(state);
}
BENCHMARK(EightGainsDirectReference);

// Arg: 0 steady gains, 1 every stage's gain ramping in every block.
void EightGainsChain(benchmark::State& state)
{
    const bool ramping = state.range(0) == 1;
    CFilterChain chain(Stages);
    for (int s = 0; s < Stages; ++s)
    {
        chain.AddFilter(MakeGain(), true);
        chain.MapAllObjects(nullptr, nullptr);
    }
    chain.Init(SampleRate, Config());
    SetAll(chain, -0.5);
    Buffers buffers;
    CFilterPropertiesVariations variations;
    variations.Init(chain, 1);
    for (int i = 0; i < Stages; ++i)
        variations.GetStart().GetParamValues().SetValue(i, -0.5);
    double target = -0.5;
    for (auto _ : state)
    {
        if (ramping)
        {
            target = target < -0.5 ? -0.5 : -1.0;
            for (int i = 0; i < Stages; ++i)
            {
                variations.GetEnd().GetParamValues().SetValue(i, target);
                variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(i)->SetDirty();
            }
            variations.ComputeRamps(BlockSize);
            buffers.context.variations = &variations;
        }
        chain.Process(buffers.context);
        if (ramping)
            variations.ApplyTo(true);
        benchmark::ClobberMemory();
    }
    ReportPerSample(state);
}
BENCHMARK(EightGainsChain)->Arg(0)->Arg(1);

// The chain of 8 steady gains against 8 plain multiply loops in place over the same buffers,
// in one run; the ratio is the cost per stage relative to a plain loop per stage.
void ChainAgainstFloor(benchmark::State& state)
{
    CFilterChain chain(Stages);
    for (int s = 0; s < Stages; ++s)
    {
        chain.AddFilter(MakeGain(), true);
        chain.MapAllObjects(nullptr, nullptr);
    }
    chain.Init(SampleRate, Config());
    SetAll(chain, -0.5);
    Buffers buffers;
    const float factor = 0.944f;
    auto floor = [&]
    {
        for (int c = 0; c < Channels; ++c)
        {
            const float* in = buffers.streams[size_t(c)].GetSamples();
            float* out = buffers.streams[size_t(Channels + c)].GetSamplesForWrite();
            for (int k = 0; k < BlockSize; ++k)
                out[k] = in[k] * factor;
            for (int s = 1; s < Stages; ++s)
            {
                benchmark::ClobberMemory();
                for (int k = 0; k < BlockSize; ++k)
                    out[k] *= factor;
            }
        }
        benchmark::ClobberMemory();
    };
    auto subject = [&]
    {
        chain.Process(buffers.context);
        benchmark::ClobberMemory();
    };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 5000);
}
BENCHMARK(ChainAgainstFloor)->Iterations(Velmo::Bench::FloorRounds);

// The chain of 8 steady gains against the same 8 gains called one after another in place, in
// one run: the ratio is the chain's own per-block overhead (goal: within 1.3x).
void ChainAgainstDirectGains(benchmark::State& state)
{
    CFilterChain chain(Stages);
    for (int s = 0; s < Stages; ++s)
    {
        chain.AddFilter(MakeGain(), true);
        chain.MapAllObjects(nullptr, nullptr);
    }
    chain.Init(SampleRate, Config());
    SetAll(chain, -0.5);
    std::vector<std::unique_ptr<CGain>> gains;
    for (int s = 0; s < Stages; ++s)
    {
        gains.emplace_back(MakeGain());
        gains.back()->Init(SampleRate, Config());
        SetAll(*gains.back(), -0.5);
    }
    Buffers buffers;
    CFilterProcessContext inPlace = buffers.context;
    inPlace.inputs = &buffers.outputs;
    auto floor = [&]
    {
        gains[0]->Process(buffers.context);
        for (int s = 1; s < Stages; ++s)
            gains[s]->Process(inPlace);
        benchmark::ClobberMemory();
    };
    auto subject = [&]
    {
        chain.Process(buffers.context);
        benchmark::ClobberMemory();
    };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 5000);
}
BENCHMARK(ChainAgainstDirectGains)->Iterations(Velmo::Bench::FloorRounds);

} // namespace
