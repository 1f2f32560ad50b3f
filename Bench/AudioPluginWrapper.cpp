// One 64-sample stereo block through a hosted plug-in run oversampled (ratio 2 and 4, medium
// converter quality), against the same plug-in run at the host rate as the reference.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "../Tests/Velmo/PluginHost/FakeAudioPlugin.h"
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/PluginHost/AudioPluginWrapper.h"

namespace
{

constexpr int Block = 64;

using Streams = Velmo::Audio::DSP::TDynamicCollection<Velmo::Audio::DSP::CDynamicAudioStream,
                                                      Velmo::Audio::DSP::IAudioStream>;

void RunBlocks(benchmark::State& state, Velmo::Audio::Plugin::IAudioProcessor& processor)
{
    Velmo::Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = Block;
    processor.Initialize(48000.0, setup);
    Streams inputs(2), outputs(2);
    for (int c = 0; c < 2; ++c)
    {
        inputs.items[c].SetSize(Block);
        outputs.items[c].SetSize(Block);
        float* samples = inputs.items[c].GetSamplesForWrite();
        for (int i = 0; i < Block; ++i)
            samples[i] = 0.5f * std::sin(0.13f * float(i + c));
    }
    Velmo::Audio::Plugin::ProcessContext context;
    context.inputs = &inputs;
    context.outputs = &outputs;
    context.samplesCount = Block;
    for (auto _ : state)
    {
        processor.Process(context);
        benchmark::DoNotOptimize(outputs.items[0].GetSamples()[Block - 1]);
    }
    state.SetItemsProcessed(state.iterations() * Block);
}

void HostRateReference(benchmark::State& state)
{
    Velmo::Tests::CFakeAudioPlugin plugin;
    RunBlocks(state, *plugin.GetAudioProcessor());
}

void Oversampled(benchmark::State& state)
{
    Velmo::Audio::PluginHost::CAudioPluginWrapper wrapper(new Velmo::Tests::CFakeAudioPlugin(), double(state.range(0)),
                                                          1);
    RunBlocks(state, *wrapper.GetAudioProcessor());
}

} // namespace

BENCHMARK(HostRateReference);
BENCHMARK(Oversampled)->Arg(2)->Arg(4);
