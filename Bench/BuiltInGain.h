#pragma once

// The built-in gain effect at -6 dB, initialized for blocks of `blockSize`: the reference
// that hosted gain plug-ins are measured against.

#include <memory>

#include <benchmark/benchmark.h>

#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"

#include "BenchBlock.h"
#include "FloorRatio.h"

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

// The built-in gain alone, per sample and channel.
inline void BenchmarkBuiltInGain(benchmark::State& state, int channels, int blockSize, double sampleRate)
{
    auto gain = MakeBuiltInGain(channels, blockSize, sampleRate);
    CBenchBlock block(channels, blockSize);
    for (auto _ : state)
    {
        gain->Process(block.context);
        benchmark::ClobberMemory();
    }
    ReportPerSample(state, blockSize, channels, sampleRate);
}

// Floor: the built-in gain; framework: processHosted(context) of a hosted plug-in, each on
// its own blocks.
template <class ProcessHosted>
void BenchmarkAgainstBuiltInGain(benchmark::State& state, int channels, int blockSize, double sampleRate,
                                 ProcessHosted processHosted)
{
    auto gain = MakeBuiltInGain(channels, blockSize, sampleRate);
    CBenchBlock hostedBlock(channels, blockSize), builtInBlock(channels, blockSize);
    auto floor = [&] { gain->Process(builtInBlock.context); };
    auto subject = [&] { processHosted(hostedBlock.context); };
    RunAgainstFloor(state, floor, subject, 20000);
}

} // namespace Velmo::Bench
