// Cost of one 64-sample stereo block at 48 kHz through the gain effect and through the
// bypass manager wrapped around it, as nanoseconds per sample and as the share of the block's
// real-time budget (64 / 48000 s) one core spends. A plain multiply loop over the same
// buffers is the reference.
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/FilterBypassManager.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"

#include "BenchBlock.h"
#include "FloorRatio.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

using namespace Velmo::Audio::DSP;
using Velmo::Audio::DSP::Filters::CGain;

constexpr int BlockSize = 64;
constexpr int Channels = 2;
constexpr double SampleRate = 48000.0;

// A stereo gain at `decibels`, its buffers and a block context.
struct Rig
{
    explicit Rig(double decibels)
    {
        CGain::Create create;
        create.channelsCount = Channels;
        gain = std::make_unique<CGain>(create);
        CFilterInitConfig config;
        config.applyDefaults = true;
        config.maxBlockSize = BlockSize;
        config.rampOrders = 1;
        gain->Init(SampleRate, config);
        CFilterProperties properties;
        properties.Resize(*gain);
        properties.GetParamValues().SetValue(0, decibels);
        properties.GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
        gain->UpdateInputs(properties);

    }

    std::unique_ptr<CGain> gain;
    Velmo::Bench::CBenchBlock block{Channels, BlockSize};
    std::vector<CAudioStream>& buffers = block.streams;
    CFilterProcessContext& context = block.context;
};

void ReportPerSample(benchmark::State& state)
{
    Velmo::Bench::ReportPerSample(state, BlockSize, Channels, SampleRate);
}

void PlainMultiplyReference(benchmark::State& state)
{
    Rig rig(-6.0);
    const float factor = 0.5f;
    for (auto _ : state)
    {
        for (int c = 0; c < Channels; ++c)
        {
            const float* in = rig.buffers[c].GetSamples();
            float* out = rig.buffers[Channels + c].GetSamplesForWrite();
            for (int k = 0; k < BlockSize; ++k)
                out[k] = in[k] * factor;
        }
        benchmark::ClobberMemory();
    }
    ReportPerSample(state);
}
BENCHMARK(PlainMultiplyReference);

// Arg: 0 unity (copy path), 1 at -6 dB, 2 at -6 dB with a ramp in every block.
void Gain(benchmark::State& state)
{
    const int mode = int(state.range(0));
    Rig rig(mode == 0 ? 0.0 : -6.0);
    CFilterPropertiesVariations variations;
    variations.Init(*rig.gain, 1);
    variations.GetStart().GetParamValues().SetValue(0, -6.0);
    double target = -6.0;
    for (auto _ : state)
    {
        if (mode == 2)
        {
            target = target < -6.0 ? -6.0 : -12.0;
            variations.GetEnd().GetParamValues().SetValue(0, target);
            variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
            variations.ComputeRamps(BlockSize);
            rig.context.variations = &variations;
        }
        rig.gain->Process(rig.context);
        if (mode == 2)
            variations.ApplyTo(true);
        benchmark::ClobberMemory();
    }
    ReportPerSample(state);
}
BENCHMARK(Gain)->Arg(0)->Arg(1)->Arg(2);

// Arg: 0 active, 1 bypassed, 2 fading all the time (a new fade as soon as one ends).
void BypassManager(benchmark::State& state)
{
    const int mode = int(state.range(0));
    Rig rig(-6.0);
    CFilterBypassManager manager;
    manager.SetFadeTime(10.0);
    manager.Init(rig.gain.get(), SampleRate, BlockSize);
    manager.Process(rig.context);
    if (mode == 1)
    {
        manager.SetFadeTime(0.0);
        manager.SetBypass(true);
    }
    bool bypassed = false;
    for (auto _ : state)
    {
        if (mode == 2 && manager.IsSteady())
        {
            bypassed = !bypassed;
            manager.SetBypass(bypassed);
        }
        manager.Process(rig.context);
        benchmark::ClobberMemory();
    }
    ReportPerSample(state);
}
BENCHMARK(BypassManager)->Arg(0)->Arg(1)->Arg(2);

// The floors, each a function of its own: inlined into one body, a change to any case moved
// the code of the others (the fade's floor between 55 and 75 ns per block).
__attribute__((noinline)) void FloorMultiply(const float* const* in, float* const* out, float f)
{
    for (int c = 0; c < Channels; ++c)
        for (int k = 0; k < BlockSize; ++k)
            out[c][k] = in[c][k] * f;
}

// Returns the factor reached.
__attribute__((noinline)) float FloorRamp(const float* const* in, float* const* out, float g, float step)
{
    for (int k = 0; k < BlockSize; ++k)
    {
        out[0][k] = in[0][k] * g;
        out[1][k] = in[1][k] * g;
        g *= step;
    }
    return g;
}

// Returns the cross-fade position reached.
__attribute__((noinline)) float FloorFade(const float* const* in, float* const* out, float f, float a)
{
    for (int k = 0; k < BlockSize; ++k)
    {
        for (int c = 0; c < Channels; ++c)
        {
            const float dry = in[c][k];
            out[c][k] = dry + (dry * f - dry) * a;
        }
        a += 1.0f / 480.0f;
    }
    return a;
}

// The plain multiply as the framework's own sample kernels are compiled (vectorised, with a
// wider-vector version picked at load time): as this file's flags compile FloorMultiply, its
// loop stays scalar, since the output may alias the input.
VELMO_KERNEL void VectorMultiply(const float* const* in, float* const* out, int channels, float factor, int n)
{
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < n; ++k)
            out[c][k] = in[c][k] * factor;
}

// The same cases against their plain-loop floors, float on the same buffers, in one run:
// Arg 0 gain steady at -6 dB (floor: multiply), 1 gain ramping (floor: multiply by a factor
// stepped per sample), 2 bypass manager active (floor: multiply), 3 bypass manager fading
// (floor: multiply and cross-fade against the dry input); 4 gain steady and 5 bypass manager
// active against the multiply compiled like the framework's kernels.
void AgainstFloor(benchmark::State& state)
{
    const int mode = int(state.range(0));
    Rig rig(-6.0);
    CFilterPropertiesVariations variations;
    variations.Init(*rig.gain, 1);
    variations.GetStart().GetParamValues().SetValue(0, -6.0);
    double target = -6.0;
    CFilterBypassManager manager;
    manager.SetFadeTime(10.0);
    manager.Init(rig.gain.get(), SampleRate, BlockSize);
    bool bypassed = false;

    float factor = 0.5f, step = 0.9999f, fade = 0.0f;
    auto floor = [&]
    {
        const float* in[Channels];
        float* out[Channels];
        for (int c = 0; c < Channels; ++c)
        {
            in[c] = rig.buffers[c].GetSamples();
            out[c] = rig.buffers[Channels + c].GetSamplesForWrite();
        }
        if (mode == 1)
        {
            const float g = FloorRamp(in, out, factor, step);
            factor = g > 0.25f ? g : 0.5f;
        }
        else if (mode == 3)
        {
            const float a = FloorFade(in, out, factor, fade);
            fade = a < 1.0f ? a : 0.0f;
        }
        else if (mode >= 4)
            VectorMultiply(in, out, Channels, factor, BlockSize);
        else
            FloorMultiply(in, out, factor);
        benchmark::ClobberMemory();
    };
    auto subject = [&]
    {
        if (mode == 1)
        {
            target = target < -6.0 ? -6.0 : -12.0;
            variations.GetEnd().GetParamValues().SetValue(0, target);
            variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
            variations.ComputeRamps(BlockSize);
            rig.context.variations = &variations;
            rig.gain->Process(rig.context);
            variations.ApplyTo(true);
        }
        else if (mode == 0 || mode == 4)
            rig.gain->Process(rig.context);
        else
        {
            if (mode == 3 && manager.IsSteady())
            {
                bypassed = !bypassed;
                manager.SetBypass(bypassed);
            }
            manager.Process(rig.context);
        }
        benchmark::ClobberMemory();
    };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 20000);
}
BENCHMARK(AgainstFloor)->ArgName("case")->DenseRange(0, 5)->Iterations(Velmo::Bench::FloorRounds);

} // namespace
