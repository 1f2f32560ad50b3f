// Streaming sample-rate conversion of one 64-sample stereo block (44.1 -> 48 kHz), per
// converter quality, as the audio player and the network receive run it on the audio thread.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/DSP/Resampler.h"

using Velmo::Audio::DSP::CAudioStream;
using Velmo::Audio::DSP::CAudioStreams;
using Velmo::Audio::DSP::CResampler;

namespace
{

constexpr int Block = 64;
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
        out[c].resize(2 * Block);
        for (int k = 0; k < Block; ++k)
            in[c][size_t(k)] = float(0.5 * std::sin(0.03 * (k + 7 * c)));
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
        frames += resampler.Process(inputStreams, outputStreams, Block, Ratio);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["frames/block"] = benchmark::Counter(double(frames) / double(state.iterations()));
}

} // namespace

BENCHMARK(StereoBlock)->ArgName("quality")->Arg(0)->Arg(1)->Arg(2);
