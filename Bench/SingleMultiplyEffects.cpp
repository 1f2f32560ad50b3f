// Fader, Level and Pan on 64-sample stereo blocks at a steady setting, each against a plain
// loop doing the same single multiply per sample over the same buffers (Fader and Level in
// double precision, as they compute; Pan one float factor per channel), and the Brickwall
// Limiter against a plain loop doing its arithmetic (instant-attack peak follower per channel,
// the largest level, the hard-knee gain, the multiply). Rounds of the effect and its floor
// interleave in one run; the medians' ratio is printed (goals: 1.3 for the single multiplies,
// 1.5 for the limiter).
#include "Velmo/Audio/DSP/Filters/BrickwallLimiter.h"
#include "Velmo/Audio/DSP/Filters/FaderGain.h"
#include "Velmo/Audio/DSP/Filters/Level.h"
#include "Velmo/Audio/DSP/Filters/SimplePan.h"

#include "BenchBlock.h"
#include "FloorRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{

using namespace Velmo::Audio::DSP;
using namespace Velmo::Audio::DSP::Filters;

constexpr int BlockSize = 64;
constexpr int Channels = 2;
constexpr double SampleRate = 48000.0;

// out = float(double(in) * gain) for both channels.
void DoubleMultiplyLoop(Velmo::Bench::CBenchBlock& block, double gain)
{
    for (int c = 0; c < Channels; ++c)
    {
        const float* in = block.streams[size_t(c)].GetSamples();
        float* out = block.streams[size_t(Channels + c)].GetSamplesForWrite();
        for (int k = 0; k < BlockSize; ++k)
            out[k] = float(double(in[k]) * gain);
    }
}

void FaderAgainstFloor(benchmark::State& state)
{
    CFaderGain::Create create;
    create.channelsCount = Channels;
    CFaderGain fader(create);
    fader.Init(SampleRate, Velmo::Bench::EffectConfig(BlockSize));
    Velmo::Bench::SetParams(fader, {0.5});
    Velmo::Bench::CBenchBlock block(Channels, BlockSize);
    const double gain = fader.GetLinearGain();
    Velmo::Bench::FilterAgainstFloor(state, fader, block, [&] { DoubleMultiplyLoop(block, gain); });
}
BENCHMARK(FaderAgainstFloor)->Iterations(Velmo::Bench::FloorRounds);

void LevelAgainstFloor(benchmark::State& state)
{
    CLevel level(Channels);
    level.Init(SampleRate, Velmo::Bench::EffectConfig(BlockSize));
    Velmo::Bench::SetParams(level, {70.0});
    Velmo::Bench::CBenchBlock block(Channels, BlockSize);
    const double gain = level.GetGain();
    Velmo::Bench::FilterAgainstFloor(state, level, block, [&] { DoubleMultiplyLoop(block, gain); });
}
BENCHMARK(LevelAgainstFloor)->Iterations(Velmo::Bench::FloorRounds);

void PanAgainstFloor(benchmark::State& state)
{
    CSimplePan pan;
    pan.Init(SampleRate, Velmo::Bench::EffectConfig(BlockSize));
    Velmo::Bench::SetParams(pan, {-30.0});
    Velmo::Bench::CBenchBlock block(Channels, BlockSize);
    const float gains[Channels] = {pan.GetLeftGain(), pan.GetRightGain()};
    Velmo::Bench::FilterAgainstFloor(state, pan, block,
            [&]
            {
                for (int c = 0; c < Channels; ++c)
                {
                    const float* in = block.streams[size_t(c)].GetSamples();
                    float* out = block.streams[size_t(Channels + c)].GetSamplesForWrite();
                    for (int k = 0; k < BlockSize; ++k)
                        out[k] = in[k] * gains[c];
                }
            });
}
BENCHMARK(PanAgainstFloor)->Iterations(Velmo::Bench::FloorRounds);

void LimiterAgainstFloor(benchmark::State& state)
{
    CBrickwallLimiter::Create create;
    create.channelsCount = Channels;
    CBrickwallLimiter limiter(create);
    limiter.Init(SampleRate, Velmo::Bench::EffectConfig(BlockSize));
    Velmo::Bench::SetParams(limiter, {800.0, 0.0});
    Velmo::Bench::CBenchBlock block(Channels, BlockSize);
    // Louder than full scale, so that the limiter works.
    for (int c = 0; c < Channels; ++c)
    {
        float* in = block.streams[size_t(c)].GetSamplesForWrite();
        for (int k = 0; k < BlockSize; ++k)
            in[k] *= 3.0f;
    }
    const double release = std::pow(10.0, -1.0 / (0.8 * SampleRate));
    double levels[Channels] = {};
    Velmo::Bench::FilterAgainstFloor(state, limiter, block,
            [&]
            {
                const float* in[Channels];
                float* out[Channels];
                for (int c = 0; c < Channels; ++c)
                {
                    in[c] = block.streams[size_t(c)].GetSamples();
                    out[c] = block.streams[size_t(Channels + c)].GetSamplesForWrite();
                }
                for (int k = 0; k < BlockSize; ++k)
                {
                    double peak = 0.0;
                    for (int c = 0; c < Channels; ++c)
                    {
                        const double x = std::fabs(double(in[c][k]));
                        levels[c] = x > levels[c] ? x : (levels[c] - x) * release + x;
                        peak = std::max(peak, levels[c]);
                    }
                    const double g = peak > 1.0 ? 1.0 / peak : 1.0;
                    for (int c = 0; c < Channels; ++c)
                        out[c][k] = float(double(in[c][k]) * g);
                }
            });
}
BENCHMARK(LimiterAgainstFloor)->Iterations(Velmo::Bench::FloorRounds);

} // namespace
