#pragma once

// One block of test audio for the DSP benchmarks: 2 x channels streams of a fixed pattern,
// the first half listed as inputs and the second as outputs, and a process context over them.
// Also the per-sample cost counters the DSP benchmarks report.

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Containers/Vector.h"

#include <benchmark/benchmark.h>

#include "FloorRatio.h"

#include <algorithm>
#include <functional>
#include <cstdint>
#include <vector>

namespace Velmo::Bench
{

class StreamList : public Containers::IVector<Audio::DSP::IAudioStream>
{
public:
    int GetCount() const override { return int(streams.size()); }
    const Audio::DSP::IAudioStream* GetAt(int index) const override { return streams[index]; }
    Audio::DSP::IAudioStream* GetAt(int index) override { return streams[index]; }
    std::vector<Audio::DSP::IAudioStream*> streams;
};

// The streams view one arena that starts on a page boundary, each stream on a cache line
// and a cache line past the end of the previous one: the same placement in every run and
// build, whatever else sits on the heap, for the framework and its floor alike (the same
// buffers). Placement alone (4K aliasing between loads and stores, split lines) moved a
// 64-sample gain by half its cost.
struct CBenchBlock
{
    CBenchBlock(int channels, int blockSize)
    {
        constexpr size_t Page = 4096 / sizeof(float);
        constexpr size_t Line = 64 / sizeof(float);
        const size_t pitch = (size_t(std::max(blockSize, 1)) + Line - 1) / Line * Line + Line;
        arena.assign(Page + pitch * size_t(2 * channels), 0.0f);
        const auto address = reinterpret_cast<uintptr_t>(arena.data());
        float* start = arena.data() + ((4096 - address % 4096) % 4096) / sizeof(float);
        streams.reserve(size_t(2 * channels));
        for (int i = 0; i < 2 * channels; ++i)
        {
            float* samples = start + pitch * size_t(i);
            streams.emplace_back(samples, blockSize, 0, 1, false);
            for (int k = 0; k < blockSize; ++k)
                samples[k] = 0.001f * float((k * 37 + i * 11) % 1000) - 0.5f;
        }
        for (int c = 0; c < channels; ++c)
        {
            inputs.streams.push_back(&streams[size_t(c)]);
            outputs.streams.push_back(&streams[size_t(channels + c)]);
        }
        context.inputs = &inputs;
        context.outputs = &outputs;
        context.samplesCount = blockSize;
    }
    CBenchBlock(const CBenchBlock&) = delete;
    CBenchBlock& operator=(const CBenchBlock&) = delete;

    std::vector<float> arena;
    // Borrowing views into the arena.
    std::vector<Audio::DSP::CAudioStream> streams;
    StreamList inputs, outputs;
    Audio::DSP::CFilterProcessContext context;
};

// Init settings of an effect under test: defaults pushed, blocks of up to blockSize, one ramp
// order.
inline Audio::DSP::CFilterInitConfig EffectConfig(int blockSize)
{
    Audio::DSP::CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = blockSize;
    config.rampOrders = 1;
    return config;
}

// Sets the first values.size() params of the filter (flagged); the others keep their values.
inline void SetParams(Audio::DSP::IFilter& filter, const std::vector<double>& values)
{
    Audio::DSP::CFilterProperties properties;
    properties.SetToDefaults(filter);
    properties.ClearDirtyFlags();
    for (size_t i = 0; i < values.size(); ++i)
    {
        properties.GetParamValues().SetValue(int(i), values[i]);
        properties.GetDirtyFlags(Audio::DSP::FilterObjectParams).GetAt(int(i))->SetDirty();
    }
    filter.UpdateInputs(properties);
}

// Nanoseconds per sample, and the share of the block's real-time budget one core spends.
inline void ReportPerSample(benchmark::State& state, int blockSize, int channels, double sampleRate)
{
    const double samples = double(blockSize * channels);
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["budget_share"] = benchmark::Counter(
        blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// `filter` processing `block` against `loop`, a plain loop doing the same work on the same
// block, interleaved in rounds (RunAgainstFloor).
inline void FilterAgainstFloor(benchmark::State& state, Audio::DSP::IFilter& filter, CBenchBlock& block,
                               const std::function<void()>& loop)
{
    auto floor = [&]
    {
        loop();
        benchmark::ClobberMemory();
    };
    auto subject = [&]
    {
        filter.Process(block.context);
        benchmark::ClobberMemory();
    };
    RunAgainstFloor(state, floor, subject, 20000);
}

} // namespace Velmo::Bench
