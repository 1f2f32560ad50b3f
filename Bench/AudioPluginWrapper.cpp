// One 64-sample stereo block through a hosted plug-in run oversampled (ratio 2 and 4, medium
// converter quality), against the same plug-in run at the host rate as the reference.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "../Tests/Velmo/PluginHost/FakeAudioPlugin.h"
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/PluginHost/AudioPluginWrapper.h"

#include "FloorRatio.h"

#include <samplerate.h>

namespace
{

// Times a fake plug-in on a stereo sine block, first bare and through the oversampling wrapper,
// then with the wrapper set against two hand-driven libsamplerate converters. The first two
// benchmarks share RunBlocks, which initializes the processor, fills the inputs once and processes
// that same block in each iteration. The last one repeats this setup itself, because wrapper and
// converters are timed side by side in one function. The raw converters keep their filter history
// from call to call, so they see one continuous stream.
constexpr int Block = 64;

using Streams = Velmo::Audio::DSP::TDynamicCollection<Velmo::Audio::DSP::CDynamicAudioStream,
                                                      Velmo::Audio::DSP::IAudioStream>;

// The processor is borrowed and must outlive the call. Initialize comes before the first Process
// and is told the largest block that will follow.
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
        // The right channel runs one sample ahead of the left, so the two channels do not carry
        // identical data.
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
    // Counts frames, not single floats: a block adds 64 although it holds 128 values.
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

namespace
{

// The wrapper at ratio 2 and 4 against its floor in one run: two raw stereo libsamplerate
// converters of the same quality (up and down) on interleaved data, with the plug-in's own
// work (a gain) between them as a plain loop.
void OversampledAgainstRawStereo(benchmark::State& state)
{
    const int ratio = int(state.range(0));
    Velmo::Audio::PluginHost::CAudioPluginWrapper wrapper(new Velmo::Tests::CFakeAudioPlugin(), double(ratio), 1);
    Velmo::Audio::Plugin::IAudioProcessor& processor = *wrapper.GetAudioProcessor();
    Velmo::Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = Block;
    processor.Initialize(48000.0, setup);
    Streams inputs(2), outputs(2);
    // A frame is two floats, so the 16 extra floats in up are 8 spare frames. At ratio 2 it holds
    // 272 floats, or 136 frames.
    std::vector<float> interleaved(2 * Block), up(2 * Block * ratio + 16), down(2 * Block);
    for (int c = 0; c < 2; ++c)
    {
        inputs.items[c].SetSize(Block);
        outputs.items[c].SetSize(Block);
        float* samples = inputs.items[c].GetSamplesForWrite();
        for (int i = 0; i < Block; ++i)
        {
            samples[i] = 0.5f * std::sin(0.13f * float(i + c));
            // libsamplerate wants channels interleaved by frame: the right sample of frame 3 goes
            // to index 7.
            interleaved[size_t(2 * i + c)] = samples[i];
        }
    }
    Velmo::Audio::Plugin::ProcessContext context;
    context.inputs = &inputs;
    context.outputs = &outputs;
    context.samplesCount = Block;

    int error = 0;
    // Up and down need a converter each, since each one carries the history of its own stream.
    SRC_STATE* upRaw = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
    SRC_STATE* downRaw = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
    auto floor = [&]
    {
        // The empty braces also clear end_of_input, so the stream stays open and the next call
        // continues it.
        SRC_DATA data{};
        data.data_in = interleaved.data();
        data.data_out = up.data();
        data.input_frames = Block;
        // The number of frames from one call can differ from 64 times the ratio. This limit
        // matches the 8 spare frames in up.
        data.output_frames = Block * ratio + 8;
        data.src_ratio = ratio;
        src_process(upRaw, &data);
        // The gain and the way down use the count really produced, which is smaller while the sinc
        // filter is still filling.
        const long frames = data.output_frames_gen;
        for (long i = 0; i < 2 * frames; ++i)
            up[size_t(i)] *= 0.5f;
        SRC_DATA back{};
        back.data_in = up.data();
        back.data_out = down.data();
        back.input_frames = frames;
        back.output_frames = Block;
        // src_ratio is output rate over input rate, so a ratio of 4 needs 0.25 on the way back.
        back.src_ratio = 1.0 / ratio;
        src_process(downRaw, &back);
        benchmark::DoNotOptimize(down.data());
    };
    auto subject = [&]
    {
        processor.Process(context);
        benchmark::DoNotOptimize(outputs.items[0].GetSamples()[Block - 1]);
    };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 1000);
    // The floor lambda uses both handles, so they are freed only after the last round.
    src_delete(upRaw);
    src_delete(downRaw);
}

} // namespace

BENCHMARK(OversampledAgainstRawStereo)->ArgName("ratio")->Arg(2)->Arg(4)->Iterations(Velmo::Bench::FloorRounds);
