// Streaming sample-rate conversion of one 64-sample stereo block (44.1 -> 48 kHz), per
// converter quality, as the audio player and the network receive run it on the audio thread.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/DSP/Resampler.h"

#include "FloorRatio.h"

#include <samplerate.h>

using Velmo::Audio::DSP::CAudioStream;
using Velmo::Audio::DSP::CAudioStreams;
using Velmo::Audio::DSP::CResampler;

namespace
{

constexpr int Block = 64;
// Output rate over input rate, about 1.088, the direction libsamplerate's src_ratio also takes: 64
// input frames come to about 69.7 output frames.
constexpr double Ratio = 48000.0 / 44100.0;

void StereoBlock(benchmark::State& state)
{
    const int quality = int(state.range(0));
    std::vector<float> in[2], out[2];
    CAudioStream* inputs = new CAudioStream[2];
    CAudioStream* outputs = new CAudioStream[2];
    for (int c = 0; c < 2; ++c)
    {
        in[c].resize(Block);
        // Twice the input block leaves ample room, as a block yields about 70 frames on average
        // and the count can differ from one block to the next.
        out[c].resize(2 * Block);
        // The second channel runs seven samples ahead, so the two channels carry different data:
        // its sample 0 equals sample 7 of the first.
        for (int k = 0; k < Block; ++k)
            in[c][size_t(k)] = float(0.5 * std::sin(0.03 * (k + 7 * c)));
        // The streams point into the vectors, so the vectors must keep their size and outlive
        // every Process call.
        inputs[c].data = in[c].data();
        inputs[c].length = Block;
        outputs[c].data = out[c].data();
        outputs[c].length = 2 * Block;
    }
    CAudioStreams inputStreams(2, inputs, true), outputStreams(2, outputs, true);
    CResampler resampler(2, quality);
    resampler.GetLatency(Ratio);
    int64_t frames = 0;
    for (auto _ : state)
    {
        // The same input goes in each time, but the one resampler lives through all iterations, so
        // the loop times a running stream and not a fresh start.
        frames += resampler.Process(inputStreams, outputStreams, Block, Ratio);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    // One item is one block, so the reported rate is blocks per second, not frames.
    state.SetItemsProcessed(state.iterations());
    state.counters["frames/block"] = benchmark::Counter(double(frames) / double(state.iterations()));
}

} // namespace

BENCHMARK(StereoBlock)->ArgName("quality")->Arg(0)->Arg(1)->Arg(2);

namespace
{

int ConverterType(int quality)
{
    // Any value other than 0 and 2 gives the medium converter.
    return quality == 0 ? SRC_SINC_FASTEST : quality == 2 ? SRC_SINC_BEST_QUALITY : SRC_SINC_MEDIUM_QUALITY;
}

// The resampler against one raw stereo libsamplerate converter of the same quality fed the
// same block already interleaved, in one run.
void AgainstRawStereo(benchmark::State& state)
{
    const int quality = int(state.range(0));
    std::vector<float> in[2], out[2];
    CAudioStream* inputs = new CAudioStream[2];
    CAudioStream* outputs = new CAudioStream[2];
    std::vector<float> interleavedIn(2 * Block), interleavedOut(4 * Block);
    for (int c = 0; c < 2; ++c)
    {
        in[c].resize(Block);
        out[c].resize(2 * Block);
        for (int k = 0; k < Block; ++k)
        {
            in[c][size_t(k)] = float(0.5 * std::sin(0.03 * (k + 7 * c)));
            // Frame k of channel c lands at 2k + c: frame 3 of the second channel goes to index 7.
            interleavedIn[size_t(2 * k + c)] = in[c][size_t(k)];
        }
        inputs[c].data = in[c].data();
        inputs[c].length = Block;
        outputs[c].data = out[c].data();
        outputs[c].length = 2 * Block;
    }
    CAudioStreams inputStreams(2, inputs, true), outputStreams(2, outputs, true);
    CResampler resampler(2, quality);
    resampler.GetLatency(Ratio);
    int error = 0;
    SRC_STATE* raw = src_new(ConverterType(quality), 2, &error);
    auto floor = [&]
    {
        // Zeroing leaves end_of_input at 0, so the converter expects more input and carries its
        // history into the next call.
        SRC_DATA data{};
        data.data_in = interleavedIn.data();
        data.data_out = interleavedOut.data();
        // Counted in frames, not floats: 64 frames are the 128 floats of interleavedIn.
        data.input_frames = Block;
        data.output_frames = 2 * Block;
        data.src_ratio = Ratio;
        src_process(raw, &data);
        benchmark::DoNotOptimize(interleavedOut.data());
    };
    auto subject = [&]
    {
        resampler.Process(inputStreams, outputStreams, Block, Ratio);
        benchmark::DoNotOptimize(out[0].data());
    };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, quality == 2 ? 200 : 2000);
    // The floor uses this converter by reference, so it can go only after the run.
    src_delete(raw);
}

} // namespace

BENCHMARK(AgainstRawStereo)->ArgName("quality")->Arg(0)->Arg(1)->Arg(2)->Iterations(Velmo::Bench::FloorRounds);
